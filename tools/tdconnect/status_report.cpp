#include "status_report.h"

#include "text.h"

namespace tdtool {

namespace {

struct TStatusField {
    const wchar_t* pszKey;
    bool bText;
    const char* pszLabel;
};

// In the order a person reads them.
constexpr TStatusField STATUS_FIELDS[] = {
    {L"MobileMessage", true, "status message"},
    {L"MobileModemName", true, "modem"},
    {L"MobileAtComm", true, "AT port"},
    {L"MobileVendor", true, "vendor"},
    {L"MobileImem", true, "IMEI"},
    {L"MobileCimi", true, "IMSI"},
    {L"MobileUsim", false, "SIM (card type)"},
    {L"MobileCreg", true, "registration"},
    {L"MobileMode", false, "system mode"},
    {L"Mobile2GStatus", false, "2G status"},
    {L"Mobile3GStatus", false, "3G status"},
    {L"Mobile2GSignal", false, "2G signal (0-5)"},
    {L"Mobile3GSignal", false, "3G signal (0-5)"},
    {L"MobileSmsCenter", true, "SMS centre"},
};

const char* SystemModeWords(int nMode) {
    switch (nMode) {
    case 0:
        return "no service";
    case 3:
        return "GSM/GPRS";
    case 13:
        return "2G";
    case 15:
        return "TD-SCDMA";
    default:
        return "";
    }
}

const char* CardWords(int nCard) {
    switch (nCard) {
    case 1:
        return "SIM";
    case 2:
        return "USIM";
    default:
        return "no usable card";
    }
}

} // namespace

nlohmann::ordered_json StatusJson(int nState, IPropertyReader& reader) {
    nlohmann::ordered_json status = {{"State", nState}, {"StateName", StateName(nState)}};
    for (const auto& field : STATUS_FIELDS) {
        const std::string strKey = WideToUtf8(field.pszKey);
        if (field.bText) {
            status[strKey] = WideToUtf8(reader.Text(field.pszKey));
        } else {
            status[strKey] = reader.Int(field.pszKey);
        }
    }
    return status;
}

std::string StatusAsJson(int nState, IPropertyReader& reader) {
    return StatusJson(nState, reader)
        .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string StatusAsText(int nState, IPropertyReader& reader) {
    std::string strText = "state              " + std::to_string(nState) + " " + StateName(nState) +
                          " (" + StateWords(nState) + ")\n";
    for (const auto& field : STATUS_FIELDS) {
        std::string strValue;
        if (field.pszKey == std::wstring_view(L"MobileMessage")) {
            strValue = ShowStatusText(reader.Text(field.pszKey));
        } else if (field.bText) {
            strValue = WideToUtf8(reader.Text(field.pszKey));
            if (strValue.empty()) {
                strValue = "(not reported)";
            }
        } else {
            const int nValue = reader.Int(field.pszKey);
            strValue = std::to_string(nValue);
            const std::wstring_view key = field.pszKey;
            std::string strWords;
            if (key == L"MobileMode") {
                strWords = SystemModeWords(nValue);
            } else if (key == L"MobileUsim") {
                strWords = CardWords(nValue);
            } else if (key == L"Mobile2GStatus" || key == L"Mobile3GStatus") {
                strWords = StateWords(nValue);
            }
            if (!strWords.empty()) {
                strValue += " (" + strWords + ")";
            }
        }
        std::string strLabel = field.pszLabel;
        strLabel.resize(19, ' ');
        strText += strLabel + strValue + "\n";
    }
    return strText;
}

} // namespace tdtool
