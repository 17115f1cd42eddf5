// ussd: one USSD code through the component ("MobileUssdRequest"), the network's answer
// ("MobileUssdReply", "MobileUssdState" with CN_USSD_REPLY), and the answers to its menus
// (--reply, "MobileUssdAnswer") within the same session.

#include "commands.h"
#include "session.h"
#include "text.h"

#include <tdconnect/constants.h>

#include <iterator>

namespace tdtool {

namespace {

// "MobileUssdState" 0 to 5.
const char* UssdStateName(int nState) {
    // The index is the state itself, so the order of the names is part of the contract: 4 gives
    // "not supported". The range check sends -1 or 6 to "unknown" instead of reading outside the
    // table.
    static constexpr const char* NAMES[] = {
        "done",          "user-response", "terminated by the network", "answered by another client",
        "not supported", "timed out",
    };
    return nState >= 0 && nState < static_cast<int>(std::size(NAMES)) ? NAMES[nState] : "unknown";
}

// The network's text for a terminal: its line breaks kept, every other control character
// escaped (it may hold anything, terminal escape sequences included).
std::string ShownText(const std::string& strText) {
    std::string strShown;
    std::size_t nStart = 0;
    for (;;) {
        // Without a further line break nEnd is npos; the length given to substr is then huge and
        // is cut at the end of the text. A text that ends in a line break leaves nStart at its
        // size, where substr gives an empty last piece.
        const std::size_t nEnd = strText.find('\n', nStart);
        strShown += EscapeControls(strText.substr(nStart, nEnd - nStart));
        if (nEnd == std::string::npos) {
            return strShown;
        }
        strShown += '\n';
        nStart = nEnd + 1;
    }
}

bool IsUssdCodeText(const std::string& strCode) {
    // The size check comes first, so an empty code never counts as valid merely because the loop
    // has nothing to reject. A blank is refused as well: "*100 #" fails, "*100#" passes.
    if (strCode.empty() || strCode.size() > 160) {
        return false;
    }
    for (const char c : strCode) {
        if (!((c >= '0' && c <= '9') || c == '*' || c == '#')) {
            return false;
        }
    }
    return true;
}

} // namespace

int RunUssd(const TParsedArgs& args) {
    TAnswerTimeouts timeouts;
    const std::string strCode = JoinPositional(args);
    // An empty string means the code is acceptable; otherwise the text is the complaint plus the
    // usage line.
    auto fnRefusal = [&] {
        return IsUssdCodeText(strCode)
                   ? std::string()
                   : std::string("a USSD code is 1 to 160 digits, '*' and '#'\n"
                                 "usage: tdconnect ussd \"*100#\" [--reply TEXT]");
    };
    TSession session;
    if (const int nExit = StartAnswerCommand(session, args, "ussd", &timeouts, fnRefusal);
        nExit != EXIT_OK) {
        return nExit;
    }
    THostConnection& conn = session.Connection();
    const bool bJson = session.Json();
    nlohmann::ordered_json result = {{"code", strCode}};
    nlohmann::ordered_json replies = nlohmann::ordered_json::array();
    const int nState = session.OpenAndSettle(timeouts.nOpenS * 1000);
    if (nState < STATE_STANDBY) {
        return FinishUnusable(session, result);
    }

    // One request and its answer: true when the answer came; its state in *pState.
    auto fnExchange = [&](const wchar_t* pszKey, const std::string& strText, const char* pszSaid,
                          int* pState) {
        // The mark is taken before the property is set. Taken later, it could miss a quick answer;
        // without it, the first answer's event would satisfy the wait for the answer to --reply.
        const std::size_t nMark = conn.Mark();
        if (conn->SetProperty(pszKey, Utf8ToWide(strText).c_str()) != 0) {
            std::fprintf(stderr, "tdconnect ussd: the component refused \"%s\"\n",
                         EscapeControls(strText).c_str());
            return false;
        }
        if (!conn.WaitUntil(timeouts.nAnswerS * 1000,
                            [&] { return conn.FindSince(nMark, CN_USSD_REPLY) != nullptr; })) {
            std::fprintf(stderr, "tdconnect ussd: no answer from the network within %d s\n",
                         timeouts.nAnswerS);
            // Only a timeout adds this key, so the JSON tells it from a refusal by the component,
            // which leaves just "ok" false.
            result["timeout"] = true;
            return false;
        }
        *pState = conn.Int(KEY_MOBILE_USSD_STATE);
        const std::string strReply = WideToUtf8(conn.Text(KEY_MOBILE_USSD_REPLY));
        replies.push_back({{"sent", strText},
                           {"reply", strReply},
                           {"state", *pState},
                           {"state_name", UssdStateName(*pState)}});
        if (!bJson) {
            std::fprintf(session.Out(), "%s; new reply from network: '%s'\n", pszSaid,
                         ShownText(strReply).c_str());
            // State 1 is the one that leaves a menu open, and 0 is a plain end that needs no
            // remark. The other states get a line with their name.
            if (*pState == 1) {
                std::fprintf(session.Out(), "the network waits for an answer\n");
            } else if (*pState != 0) {
                std::fprintf(session.Out(), "USSD session %s\n", UssdStateName(*pState));
            }
        }
        return true;
    };

    // -1 stands for "no answer yet". fnExchange writes the state only after an answer, so a failed
    // first request keeps -1 and fails the range check at the end.
    int nUssdState = -1;
    bool bOk = fnExchange(KEY_MOBILE_USSD_REQUEST, strCode, "USSD session initiated", &nUssdState);
    // The reply goes out only into an open menu. Its own answer overwrites nUssdState, so a second
    // menu shows up as 1 again and is cancelled below; if the reply fails, the 1 of the first
    // answer remains.
    if (args.Has("reply") && bOk && nUssdState == 1) {
        bOk = fnExchange(KEY_MOBILE_USSD_ANSWER, args.Get("reply"), "response successfully sent",
                         &nUssdState);
    } else if (args.Has("reply") && bOk) {
        std::fprintf(stderr, "tdconnect ussd: the network waits for no answer; --reply unused\n");
    }
    // This session ends with the program: a menu left open is closed at the network.
    if (nUssdState == 1 || (!bOk && !replies.empty())) {
        conn->SetPropertyInt(KEY_MOBILE_USSD_CANCEL, 1);
        conn.Pump(session.Budget(200));
        if (!bJson) {
            std::fprintf(session.Out(), "USSD session cancelled\n");
        }
    }
    // States 0 to 2 count as success, so a menu that was shown and then cancelled still exits with
    // EXIT_OK. bOk is needed too: after a failed --reply the state is still 1, yet the exit is
    // EXIT_STEP_FAILED.
    const bool bSuccess = bOk && nUssdState >= 0 && nUssdState <= 2;
    if (bJson) {
        result["replies"] = replies;
        result["ok"] = bSuccess;
        PrintJsonLine(session.Out(), result);
    }
    return bSuccess ? EXIT_OK : EXIT_STEP_FAILED;
}

} // namespace tdtool
