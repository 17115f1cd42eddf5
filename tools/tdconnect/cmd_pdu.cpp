// pdu encode / decode / deliver: the component's PDU codec without a modem.

#include "commands.h"
#include "deliver_pdu.h"
#include "session.h"
#include "text.h"

#include <nlohmann/json.hpp>

#include <cwchar>
#include <sstream>

namespace tdtool {

namespace {

// Both sizes count wide characters, not bytes, and are passed to the decoder as the capacity of
// buffers created with the same length.
constexpr int SENDER_CHARS = 64;
constexpr int TEXT_CHARS = 1024;

} // namespace

int RunPduEncode(const TParsedArgs& args) {
    if (!args.Has("to") || args.Positional().empty()) {
        std::fprintf(stderr, "usage: tdconnect pdu encode --smsc NUMBER --to NUMBER TEXT\n");
        return EXIT_USAGE;
    }
    TSession session;
    if (!session.Start(args, ESessionParts::ComponentOnly)) {
        return EXIT_SETUP_FAILED;
    }
    const TdcEncodeSubmitPdusFn pfnEncode = session.Library().EncodeSubmitPdus();
    if (pfnEncode == nullptr) {
        std::fprintf(stderr, "tdconnect: the component has no TdcEncodeSubmitPdus\n");
        return EXIT_SETUP_FAILED;
    }
    const std::wstring strSmsc = Utf8ToWide(args.Get("smsc"));
    const std::wstring strTo = Utf8ToWide(args.Get("to"));
    const std::wstring strText = Utf8ToWide(JoinPositional(args));
    std::string strOut(64 * 1024, '\0');
    int nParts = -2;
    // A message of many parts needs more room than the first guess.
    for (int nTry = 0; nTry < 4 && nParts == -2; ++nTry) {
        nParts = pfnEncode(strSmsc.c_str(), strTo.c_str(), strText.c_str(), strOut.data(),
                           static_cast<int>(strOut.size()));
        if (nParts == -2) {
            strOut.assign(strOut.size() * 4, '\0');
        }
    }
    if (nParts < 0) {
        std::fprintf(stderr, "tdconnect: the %s\n",
                     nParts == -1 ? "number or the text was refused by the encoder"
                                  : "PDUs did not fit the output buffer");
        return EXIT_STEP_FAILED;
    }
    strOut.resize(std::char_traits<char>::length(strOut.c_str()));
    if (!args.Has("json")) {
        std::fputs(strOut.c_str(), session.Out());
        return EXIT_OK;
    }
    std::istringstream lines(strOut);
    nlohmann::ordered_json parts = nlohmann::ordered_json::array();
    for (std::string strLine; std::getline(lines, strLine);) {
        const auto nBlank = strLine.find(' ');
        int nLength = 0;
        if (nBlank == std::string::npos || !ParseInt(strLine.substr(0, nBlank), &nLength)) {
            continue;
        }
        parts.push_back({{"length", nLength}, {"pdu", strLine.substr(nBlank + 1)}});
    }
    std::fprintf(session.Out(), "%s\n", nlohmann::ordered_json({{"parts", parts}}).dump().c_str());
    return EXIT_OK;
}

int RunPduDecode(const TParsedArgs& args) {
    if (args.Positional().size() != 1) {
        std::fprintf(stderr, "usage: tdconnect pdu decode [--json] HEX\n");
        return EXIT_USAGE;
    }
    TSession session;
    if (!session.Start(args, ESessionParts::ComponentOnly)) {
        return EXIT_SETUP_FAILED;
    }
    const TdcDecodeDeliverPduFn pfnDecode = session.Library().DecodeDeliverPdu();
    if (pfnDecode == nullptr) {
        std::fprintf(stderr, "tdconnect: the component has no TdcDecodeDeliverPdu\n");
        return EXIT_SETUP_FAILED;
    }
    std::wstring strFrom(SENDER_CHARS, L'\0');
    std::wstring strText(TEXT_CHARS, L'\0');
    const int nResult = pfnDecode(args.Positional()[0].c_str(), strFrom.data(), SENDER_CHARS,
                                  strText.data(), TEXT_CHARS);
    if (nResult < 0) {
        std::fprintf(stderr, "tdconnect: the decoder refused the arguments\n");
        return EXIT_STEP_FAILED;
    }
    strFrom.resize(std::wcslen(strFrom.c_str()));
    strText.resize(std::wcslen(strText.c_str()));
    const std::string strFromUtf8 = WideToUtf8(strFrom);
    const std::string strTextUtf8 = WideToUtf8(strText);
    if (args.Has("json")) {
        const nlohmann::ordered_json decoded = {
            {"from", strFromUtf8}, {"text", strTextUtf8}, {"complete", nResult == 0}};
        PrintJsonLine(session.Out(), decoded);
    } else {
        // A PDU may carry anything, terminal escape sequences included.
        std::fprintf(session.Out(), "From: %s\nText: %s\n", EscapeControls(strFromUtf8).c_str(),
                     EscapeControls(strTextUtf8).c_str());
    }
    if (nResult != 0) {
        std::fprintf(stderr, "tdconnect: the PDU is malformed; shown is what could be read\n");
        return EXIT_STEP_FAILED;
    }
    return EXIT_OK;
}

// Unlike encode and decode, this starts no session and does not load the component:
// BuildDeliverPdu makes the hex itself, so the command works without the library. A refused number
// or text counts as a usage error.
int RunPduDeliver(const TParsedArgs& args) {
    if (!args.Has("from") || args.Positional().empty()) {
        std::fprintf(stderr, "usage: tdconnect pdu deliver --from NUMBER [--smsc NUMBER] TEXT\n");
        return EXIT_USAGE;
    }
    std::string strHex;
    std::string strError;
    if (!BuildDeliverPdu(args.Get("smsc"), args.Get("from"), Utf8ToWide(JoinPositional(args)),
                         &strHex, &strError)) {
        std::fprintf(stderr, "tdconnect: %s\n", strError.c_str());
        return EXIT_USAGE;
    }
    if (args.Has("json")) {
        std::printf("%s\n", nlohmann::ordered_json({{"pdu", strHex}}).dump().c_str());
    } else {
        std::printf("%s\n", strHex.c_str());
    }
    return EXIT_OK;
}

} // namespace tdtool
