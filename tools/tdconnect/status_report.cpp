#include "status_report.h"

#include "text.h"

#include <tdconnect/properties.h>

namespace tdtool {

namespace {

// One row of the status output. bText must match the kind of the property, because it decides
// whether the reader's Text or Int is called for pszKey; pszLabel is used by the text form only.
struct TStatusField {
    const wchar_t* pszKey;
    bool bText;
    const char* pszLabel;
};

// In the order a person reads them.
constexpr TStatusField STATUS_FIELDS[] = {
    {KEY_MOBILE_MESSAGE, true, "status message"},
    {KEY_MOBILE_MODEM_NAME, true, "modem"},
    {KEY_MOBILE_AT_COMM, true, "AT port"},
    {KEY_MOBILE_VENDOR, true, "vendor"},
    {KEY_MOBILE_IMEM, true, "IMEI"},
    {KEY_MOBILE_CIMI, true, "IMSI"},
    {KEY_MOBILE_USIM, false, "SIM (card type)"},
    {KEY_MOBILE_SIM_LOCK, true, "SIM lock"},
    {KEY_MOBILE_CREG, true, "registration"},
    {KEY_MOBILE_OPERATOR_CODE, true, "operator code"},
    {KEY_MOBILE_OPERATOR_NAME, true, "operator"},
    {KEY_MOBILE_MODE, false, "system mode"},
    {KEY_MOBILE_2G_STATUS, false, "2G status"},
    {KEY_MOBILE_3G_STATUS, false, "3G status"},
    {KEY_MOBILE_2G_SIGNAL, false, "2G signal (0-5)"},
    {KEY_MOBILE_3G_SIGNAL, false, "3G signal (0-5)"},
    {KEY_MOBILE_SMS_CENTER, true, "SMS centre"},
};

// An unlisted mode gives an empty string, which makes StatusAsText print the bare number without
// parentheses.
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

// Unlike SystemModeWords this has words for every value, so any number other than 1 or 2 reads as
// no usable card.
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

nlohmann::ordered_json StatusJson(int nState, IPropertyReader& reader,
                                  const std::string& strAtTty) {
    nlohmann::ordered_json status = {{"State", nState}, {"StateName", StateName(nState)}};
    for (const auto& field : STATUS_FIELDS) {
        const std::string strKey = WideToUtf8(field.pszKey);
        if (field.bText) {
            status[strKey] = WideToUtf8(reader.Text(field.pszKey));
        } else {
            status[strKey] = reader.Int(field.pszKey);
        }
        if (field.pszKey == std::wstring_view(KEY_MOBILE_AT_COMM) && !strAtTty.empty()) {
            status["AtTty"] = strAtTty;
        }
    }
    return status;
}

// Indent -1 keeps the object on one line, and the replace handler puts U+FFFD for invalid UTF-8
// where the default handler would throw.
std::string StatusAsJson(int nState, IPropertyReader& reader) {
    return StatusJson(nState, reader)
        .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string StatusAsText(int nState, IPropertyReader& reader, const std::string& strAtTty) {
    std::string strText = "state              " + std::to_string(nState) + " " + StateName(nState) +
                          " (" + StateWords(nState) + ")\n";
    for (const auto& field : STATUS_FIELDS) {
        std::string strValue;
        if (field.pszKey == std::wstring_view(KEY_MOBILE_MESSAGE)) {
            strValue = ShowStatusText(reader.Text(field.pszKey));
        } else if (field.pszKey == std::wstring_view(KEY_MOBILE_AT_COMM) && !strAtTty.empty()) {
            // The tty the user knows, with the COM name the component gives it.
            const std::string strCom = WideToUtf8(reader.Text(field.pszKey));
            strValue = strAtTty + (strCom.empty() ? "" : " (" + strCom + ")");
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
            if (key == KEY_MOBILE_MODE) {
                strWords = SystemModeWords(nValue);
            } else if (key == KEY_MOBILE_USIM) {
                strWords = CardWords(nValue);
            } else if (key == KEY_MOBILE_2G_STATUS || key == KEY_MOBILE_3G_STATUS) {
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
