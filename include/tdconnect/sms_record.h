// One short message as the host sees it.
#pragma once

#include <string>

struct SmsRecord {
    std::wstring strTo;   // recipient list; empty in every received message
    std::wstring strFrom; // sender number as decoded, without "+"
    std::wstring strText; // message text
};
