// One short message as the host sees it.
#pragma once

#include <string>

struct SmsRecord {
    std::wstring strTo;   // recipient list; empty in every received message
    std::wstring strFrom; // sender number as decoded, without "+"
    std::wstring strText; // message text
};

// A status report (the network's answer to a message sent with a delivery-report request, read
// from the SIM or with AT+CMGR like a message) is stored in the same three fields, in a form no
// message can have:
// - strTo: the recipient the report is about, digits as decoded, without "+";
// - strFrom: SMS_STATUS_REPORT_SENDER, "状态报告" (status report). No decoded sender is ever this
//   text: a sender is digits or GSM 7-bit text, which has no CJK characters; and a received
//   message has an empty strTo;
// - strText: the outcome, SMS_REPORT_DELIVERED "已送达" (delivered), SMS_REPORT_PENDING
//   "等待送达" (the service centre is still trying), SMS_REPORT_FAILED "未送达" (not
//   delivered, the service centre has given up) or SMS_REPORT_UNKNOWN "状态未知" (the status
//   is unknown: the report ended before its TP-ST, so it says nothing of the delivery, and no
//   TP-ST field follows), then, each after a blank, "TP-ST=<status, two
//   hex digits>", "TP-MR=<reference of the reported message, decimal>", "TP-SCTS=<time stamp>"
//   and "TP-DT=<discharge time>", time stamps as 2026-12-22T08:15:30+08:00 (the fields the
//   report ended before are left out). For example
//   "已送达 TP-ST=00 TP-MR=18 TP-SCTS=2026-12-22T08:15:30+08:00 TP-DT=2026-12-22T08:15:35+08:00".
inline constexpr const wchar_t* SMS_STATUS_REPORT_SENDER = L"\u72B6\u6001\u62A5\u544A";
inline constexpr const wchar_t* SMS_REPORT_DELIVERED = L"\u5DF2\u9001\u8FBE";
inline constexpr const wchar_t* SMS_REPORT_PENDING = L"\u7B49\u5F85\u9001\u8FBE";
inline constexpr const wchar_t* SMS_REPORT_FAILED = L"\u672A\u9001\u8FBE";
inline constexpr const wchar_t* SMS_REPORT_UNKNOWN = L"\u72B6\u6001\u672A\u77E5";
