// demo: the whole road of a user on the modem simulator, each step checked: open, standby,
// an SMS out and one in, connect, traffic and time counting, diagnosis, disconnect, release.

#include "commands.h"
#include "deliver_pdu.h"
#include "host_os.h"
#include "road.h"
#include "session.h"
#include "status_report.h"
#include "text.h"

#include <tdconnect/constants.h>
#include <tdconnect/properties.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <set>
#include <sstream>

namespace tdtool {

namespace {

// A message of more than 60 UTF-16 units goes out in two concatenated parts.
const wchar_t* const DEMO_SMS_OUT = L"tdconnect demo: this message is longer than one part, "
                                    L"so it travels as two. 第二部分在这里。";
const char* const DEMO_SMS_TO = "13800138000";
const wchar_t* const DEMO_SMS_IN = L"你好！This is the simulator writing back.";
const char* const DEMO_SMS_IN_FROM = "+8613912345678";
// The connection must count at least this long (component seconds) with traffic seen.
constexpr int DEMO_CONNECTED_SECONDS = 3;
// 48 * 1024 is 49152 bytes, which KiloFigure turns into 49. Dividing by 1024 would give 48, so
// this amount also shows that the component counts in thousands.
constexpr std::size_t DEMO_TRAFFIC_BYTES = 48 * 1024;

// "01:02:03" gives 1 * 3600 + 2 * 60 + 3 = 3723. Text without three numbers gives -1, the same
// value Traffic uses for "not seen yet", so an unreadable time does not count as a tick and the
// next one is tried.
int SecondsOf(const std::wstring& strTime) {
    // "hh:mm:ss", hours possibly longer than two digits.
    int nHours = 0;
    int nMinutes = 0;
    int nSeconds = 0;
    if (std::swscanf(strTime.c_str(), L"%d:%d:%d", &nHours, &nMinutes, &nSeconds) != 3) {
        return -1;
    }
    return nHours * 3600 + nMinutes * 60 + nSeconds;
}

// Runs the steps in order over one session, each building on the state the one before left behind.
// The host connection drives the component while the simulator plays the modem, so a step can
// compare what the component reports with what really crossed the line.
class TDemo {
public:
    explicit TDemo(const TParsedArgs& args) : m_args(args) {}
    int Run();

private:
    // fnRun does the step and checks its outcome. On false it has put the reason into the string,
    // which Run prints and hands to Finish.
    struct TStep {
        const char* pszName;
        const char* pszWhat;
        std::function<bool(std::string*)> fnRun;
    };

    bool Open(std::string* pWhy);
    bool SendSms(std::string* pWhy);
    bool ReceiveSms(std::string* pWhy);
    bool Connect(std::string* pWhy);
    bool Traffic(std::string* pWhy);
    bool Diagnose(std::string* pWhy);
    bool Disconnect(std::string* pWhy);
    bool Release(std::string* pWhy);

    THostConnection& Conn() { return m_session.Connection(); }
    // Dereferences the session's pointer, so it may be used only after Start has succeeded with
    // ESessionParts::Simulator among the parts.
    modemsim::Simulator& Sim() { return *m_session.Simulator(); }
    void Say(const std::string& strLine) { m_session.Say(strLine); }

    // Held by reference: the parsed arguments must outlive the demo object.
    const TParsedArgs& m_args;
    TSession m_session;
    // The default is replaced by --network in Run. Connect dials with it and expects it back in
    // CN_NET_STATUS, and Diagnose checks the same network, so the steps must share one value.
    int m_nNetwork = 3;
};

int TDemo::Run() {
    // Options are read before anything is started, so a wrong one ends the command with nothing
    // set up.
    if (!ReadIntOptions(m_args, "demo", {{"network", &m_nNetwork}})) {
        return EXIT_USAGE;
    }
    const auto tStart = std::chrono::steady_clock::now();
    if (!m_session.Start(m_args, ESessionParts::Simulator | ESessionParts::Connection |
                                     ESessionParts::NoInbox)) {
        std::fprintf(stderr, "demo FAILED at step \"start\": the simulator or the component "
                             "could not be set up\n");
        return m_session.Finish(EXIT_SETUP_FAILED);
    }
    Conn().SetPrintNotices(EPrintNotices::All);
    Say("== tdconnect demo: component " + m_session.Library().Path());
    Say("   modem simulator: AT port " + Sim().AtPath() + ", data port " + Sim().DataPath() +
        (m_session.TimeScale() > 1
             ? ", component clock " + std::to_string(m_session.TimeScale()) + "x"
             : ""));

    // The order matters: sending and receiving need the standby reached by open, traffic and
    // diagnose need the link made by connect, and release comes last because it takes the device
    // out of standby.
    const std::vector<TStep> vecSteps = {
        {"open", "OpenDevice: find the modem, initialise it, wait for standby",
         [this](std::string* p) { return Open(p); }},
        {"sms send", "SendSms: a two-part message to one number",
         [this](std::string* p) { return SendSms(p); }},
        {"sms receive", "a message arrives on the SIM: CN_SMS_ARRIVED, ReadSms, GetSms",
         [this](std::string* p) { return ReceiveSms(p); }},
        {"connect", "Connect with the host's network choice",
         [this](std::string* p) { return Connect(p); }},
        {"traffic", "connected: traffic and the connection time counting",
         [this](std::string* p) { return Traffic(p); }},
        {"diagnose", "StartDiagnose while connected",
         [this](std::string* p) { return Diagnose(p); }},
        {"disconnect", "Disconnect and back to standby",
         [this](std::string* p) { return Disconnect(p); }},
        {"release", "ReleaseDevice: the modem goes to rest",
         [this](std::string* p) { return Release(p); }},
    };
    // The first failure ends the demo. Later steps are not tried, since they rely on the state
    // this one should have reached.
    for (std::size_t i = 0; i < vecSteps.size(); ++i) {
        const TStep& step = vecSteps[i];
        Say("");
        Say("== step " + std::to_string(i + 1) + "/" + std::to_string(vecSteps.size()) + " " +
            step.pszName + ": " + step.pszWhat);
        std::string strWhy;
        if (!step.fnRun(&strWhy)) {
            // A step cut short by Ctrl-C fails with whatever reason its own check wrote, such as a
            // notification that did not come. The interruption is the real cause, so it replaces
            // that text in both the output and the result.
            if (Interrupted()) {
                strWhy = "interrupted (Ctrl-C)";
            }
            Say("   FAILED: " + strWhy);
            Say("");
            Say(std::string("demo FAILED at step \"") + step.pszName + "\": " + strWhy);
            if (!m_args.Has("trace") && !m_args.Has("trace-file")) {
                Say("   (run again with --trace to see the component's own traces)");
            }
            return m_session.Finish(EXIT_STEP_FAILED, {{"step", step.pszName}, {"why", strWhy}});
        }
    }
    const double dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    char szSeconds[32];
    std::snprintf(szSeconds, sizeof szSeconds, "%.1f", dSeconds);
    Say("");
    Say("demo complete: every step happened (" + std::string(szSeconds) + " s)");
    return m_session.Finish(EXIT_OK, {{"seconds", dSeconds}});
}

// Success is judged by the wait below and not by what OpenAndSettle returns: the state, the status
// text and CN_DEVICE_READY must all be there.
bool TDemo::Open(std::string* pWhy) {
    // Taken before the device is opened, so that notifications arriving during the open are found
    // by the searches from this mark.
    const std::size_t nMark = Conn().Mark();
    m_session.OpenAndSettle(m_session.Budget(20000));
    // The notifications of the standby entry may still be on their way when the state reads 1.
    const bool bReady = Conn().WaitUntil(m_session.Budget(2000), [&] {
        return Conn().State() == STATE_STANDBY && Conn().SawMessage(nMark, L"初始化完成") &&
               Conn().FindSince(nMark, CN_DEVICE_READY) != nullptr;
    });
    if (!bReady) {
        *pWhy = "wanted standby with \"初始化完成\" and CN_DEVICE_READY; now " +
                DescribeState(Conn()) +
                (Conn().FindSince(nMark, CN_DEVICE_READY) != nullptr ? "" : ", no CN_DEVICE_READY");
        return false;
    }
    // The status comes as one text of several lines; it is split so that each line gets the same
    // prefix in the output.
    std::istringstream status(StatusAsText(Conn().State(), Conn()));
    for (std::string strLine; std::getline(status, strLine);) {
        Say("   | " + strLine);
    }
    Say("   ok: standby, " + ShowStatusText(Conn().Text(KEY_MOBILE_MESSAGE)));
    return true;
}

// Checks the send from both ends: the component's CN_SMS_SENT must report one message tried and
// accepted, and the simulator must have received exactly two new PDUs for it.
bool TDemo::SendSms(std::string* pWhy) {
    const std::size_t nMark = Conn().Mark();
    // The simulator's list is cumulative, so the size before the send tells which entries belong
    // to this message. With 0 before and 2 after, entries 0 and 1 are printed and the difference
    // is the 2 wanted.
    const std::size_t nSentBefore = Sim().SentPdus().size();
    Say("   to " + std::string(DEMO_SMS_TO) + ": \"" + WideToUtf8(DEMO_SMS_OUT) + "\"");
    Conn()->SendSms(Utf8ToWide(DEMO_SMS_TO).c_str(), DEMO_SMS_OUT);
    if (!Conn().WaitUntil(m_session.Budget(40000),
                          [&] { return Conn().FindSince(nMark, CN_SMS_SENT) != nullptr; })) {
        *pWhy = "no CN_SMS_SENT (the send request was not finished)";
        return false;
    }
    const TNotice sent = *Conn().FindSince(nMark, CN_SMS_SENT);
    const std::vector<modemsim::SentSms> vecSent = Sim().SentPdus();
    // The PDUs are printed before the counts are judged, so a failed step still shows what reached
    // the modem and whether it was accepted.
    for (std::size_t i = nSentBefore; i < vecSent.size(); ++i) {
        Say("   the modem got AT+CMGS=" + std::to_string(vecSent[i].nAnnouncedLength) + " " +
            vecSent[i].strPdu + (vecSent[i].bAccepted ? " (accepted)" : " (refused)"));
    }
    // wParam is the number tried and lParam the number accepted. Both are 1 although two PDUs go
    // out, because the parts are not counted separately here.
    if (sent.wParam != 1 || sent.lParam != 1) {
        *pWhy = "CN_SMS_SENT says tried " + std::to_string(sent.wParam) + ", accepted " +
                std::to_string(sent.lParam) + " (wanted 1 and 1)";
        return false;
    }
    if (vecSent.size() - nSentBefore != 2) {
        *pWhy = "the modem received " + std::to_string(vecSent.size() - nSentBefore) +
                " PDUs, not the two parts";
        return false;
    }
    Say("   ok: tried 1, accepted 1, two parts on the wire");
    return true;
}

// Plays an incoming message through its whole way: build the PDU, store it in the simulator, wait
// for the arrival notice, ask for the message with ReadSms, then compare sender and text with what
// was put in.
bool TDemo::ReceiveSms(std::string* pWhy) {
    std::string strPdu;
    std::string strError;
    if (!BuildDeliverPdu(WideToUtf8(Conn().Text(KEY_MOBILE_SMS_CENTER)), DEMO_SMS_IN_FROM,
                         DEMO_SMS_IN, &strPdu, &strError)) {
        *pWhy = "the incoming PDU could not be built: " + strError;
        return false;
    }
    // The mark must come before StoreSms, or an arrival announced at once would lie before it and
    // the wait would run out.
    const std::size_t nMark = Conn().Mark();
    const int nStorage = Sim().StoreSms(strPdu);
    Say("   the simulator stores " + strPdu + " at SIM index " + std::to_string(nStorage));
    auto FindArrived = [&] {
        // The storage index is compared too, so a notice about another stored message does not
        // pass for this one.
        return Conn().FindSince(nMark, CN_SMS_ARRIVED,
                                [&](const TNotice& notice) { return notice.wParam == nStorage; });
    };
    if (!Conn().WaitUntil(m_session.Budget(5000), [&] { return FindArrived() != nullptr; })) {
        *pWhy = "no CN_SMS_ARRIVED for index " + std::to_string(nStorage);
        return false;
    }
    Say("   ReadSms(" + std::to_string(nStorage) + ")");
    // A fresh mark, so that only a CN_SMS_STORED that follows this ReadSms counts as its answer.
    const std::size_t nReadMark = Conn().Mark();
    Conn()->ReadSms(nStorage);
    if (!Conn().WaitUntil(m_session.Budget(5000),
                          [&] { return Conn().FindSince(nReadMark, CN_SMS_STORED) != nullptr; })) {
        *pWhy = "no CN_SMS_STORED after ReadSms(" + std::to_string(nStorage) + ")";
        return false;
    }
    const TNotice stored = *Conn().FindSince(nReadMark, CN_SMS_STORED);
    // The notice carries the message looked up for it. Without this check an empty lookup would be
    // reported below as a wrong sender or text.
    if (!stored.bHasSms) {
        *pWhy = "GetSms(" + std::to_string(stored.wParam) + ") found no message";
        return false;
    }
    // The sender is expected without the leading "+" that DEMO_SMS_IN_FROM has; substr(1) drops
    // that one character, so the constant must keep it.
    const std::string strWantFrom = std::string(DEMO_SMS_IN_FROM).substr(1);
    if (WideToUtf8(stored.strSmsFrom) != strWantFrom || stored.strSmsText != DEMO_SMS_IN) {
        *pWhy = "GetSms gave from \"" + WideToUtf8(stored.strSmsFrom) + "\" text \"" +
                WideToUtf8(stored.strSmsText) + "\", not what the simulator sent";
        return false;
    }
    Say("   ok: from " + strWantFrom + ": \"" + WideToUtf8(stored.strSmsText) + "\"");
    return true;
}

bool TDemo::Connect(std::string* pWhy) {
    // The demo's own options (their ranges and defaults) with the settings it dials with.
    TParsedArgs settings = m_args;
    // Emptied so that the options given to the demo itself do not mix with the connect settings;
    // the three set below are then the only ones.
    settings.m_mapOptions.clear();
    settings.m_vecPositional.clear();
    settings.m_mapOptions["network"] = std::to_string(m_nNetwork);
    settings.m_mapOptions["user"] = "demo";
    settings.m_mapOptions["password"] = "demo-password";
    m_session.WriteConnectSettings(settings);
    // Marked before the connect starts, because the status text and CN_NET_STATUS may arrive while
    // ConnectAndWait is still waiting.
    const std::size_t nMark = Conn().Mark();
    if (!ConnectAndWait(m_session, m_session.Budget(40000), pWhy)) {
        return false;
    }
    const bool bShown = Conn().WaitUntil(m_session.Budget(2000), [&] {
        // The connected state alone is not enough: the user must also have been shown the success
        // text, and CN_NET_STATUS must name the network that was asked for.
        return Conn().SawMessage(nMark, L"连接网络成功") &&
               Conn().FindSince(nMark, CN_NET_STATUS, [&](const TNotice& notice) {
                   return notice.wParam == m_nNetwork && notice.lParam == STATE_CONNECTED;
               }) != nullptr;
    });
    if (!bShown) {
        *pWhy = "connected without CN_NET_STATUS (" + std::to_string(m_nNetwork) +
                ", 3) and the status text \"连接网络成功\"";
        return false;
    }
    Say("   ok: " + DescribeState(Conn()) + ", dialled " + Sim().LastDial());
    return true;
}

// The figure the component shows for an amount of bytes: thousands, a non-zero amount below
// 1000 as 1.
int KiloFigure(std::size_t nBytes) {
    // Whole thousands, rounded down: 0 gives 0, 1 to 999 give 1, 1999 gives 1 and 49152 gives 49.
    // The special case keeps a little traffic from showing as none.
    return nBytes == 0 ? 0 : nBytes < 1000 ? 1 : static_cast<int>(nBytes / 1000);
}

// Sends a known amount over the link and samples the component's counters at each CN_DATA_CHANGED.
// The samples are then judged for four things: the link stayed up, the time ran, the received
// figure became right soon enough without overshooting, and the sent figure matches the
// simulator's count.
bool TDemo::Traffic(std::string* pWhy) {
    // "MobileUpBytes" counts what the link received, "MobileDownBytes" what it sent.
    const int nWantReceived = KiloFigure(DEMO_TRAFFIC_BYTES);
    // Distinct time texts seen at the ticks; two or more prove that the connection time moved.
    std::set<std::wstring> setTimes;
    int nFirstTickS = -1; // connection time of the first tick after the send
    // Connection time of the first tick after the simulator had written the last byte: on a
    // loaded machine the pty may take longer than a tick to carry them all.
    int nOnTheLineS = -1;
    int nReachedS = -1; // connection time when the received figure was first right
    // The highest figure seen at a tick. It exposes a count that went too high and later fell back
    // to the wanted value, which the final reading alone would miss.
    int nMaxReceived = 0;
    auto Look = [&] {
        const int nReceived = Conn().Int(KEY_MOBILE_UP_BYTES);
        const int nSeconds = SecondsOf(Conn().Text(KEY_MOBILE_CONN_TIME));
        setTimes.insert(Conn().Text(KEY_MOBILE_CONN_TIME));
        nMaxReceived = std::max(nMaxReceived, nReceived);
        if (nFirstTickS < 0) {
            nFirstTickS = nSeconds;
        }
        // Compared with the simulator's total of bytes written, so the time is noted at the first
        // tick where the whole amount has gone out.
        if (nOnTheLineS < 0 && Sim().DataBytesSent() >= DEMO_TRAFFIC_BYTES) {
            nOnTheLineS = nSeconds;
        }
        if (nReachedS < 0 && nReceived == nWantReceived) {
            nReachedS = nSeconds;
        }
    };
    // Installed before SendTraffic, so that no tick after the send is missed.
    Conn().SetOnNotice([&](const TNotice& notice) {
        if (notice.nMsg == CN_DATA_CHANGED) {
            Look();
        }
    });
    Say("   the simulator sends " + std::to_string(DEMO_TRAFFIC_BYTES) + " bytes to the host");
    Sim().SendTraffic(DEMO_TRAFFIC_BYTES);
    // Bytes still on their way at one tick are counted by the next: the figure must be right
    // within one tick of the bytes being on the line, and the connection time must have run
    // meanwhile.
    const bool bWaited =
        Conn().WaitUntil(m_session.Budget((DEMO_CONNECTED_SECONDS + 3) * 1000), [&] {
            const int nSeconds = SecondsOf(Conn().Text(KEY_MOBILE_CONN_TIME));
            // A lost link ends the wait at once. Otherwise it goes on past the first right figure,
            // so that a later wrong one is still seen: with the first tick at 2 and the figure
            // right at 3, it lasts until max(3, 2 + 2, 3 + 1) = 4 seconds.
            return Conn().State() != STATE_CONNECTED ||
                   (nFirstTickS >= 0 && nReachedS >= 0 && setTimes.size() >= 2 &&
                    nSeconds >= std::max({DEMO_CONNECTED_SECONDS, nFirstTickS + 2, nReachedS + 1}));
        });
    // The handler refers to local variables of this method, so it has to be removed before any of
    // the returns below.
    Conn().SetOnNotice({});
    const int nReceived = Conn().Int(KEY_MOBILE_UP_BYTES);
    const int nSent = Conn().Int(KEY_MOBILE_DOWN_BYTES);
    const std::size_t nHostSent = Sim().DataBytesReceived();
    Say("   " + LiveStatusLine(Conn()));
    // Checked first, because the wait also ends with true when the link is lost; bWaited says
    // something about the time only while the state is still connected.
    if (Conn().State() != STATE_CONNECTED) {
        *pWhy = "the connection did not stay up: " + DescribeState(Conn());
        return false;
    }
    if (!bWaited || setTimes.size() < 2) {
        *pWhy = "the connection time did not count (MobileConnTime " +
                WideToUtf8(Conn().Text(KEY_MOBILE_CONN_TIME)) + ", " +
                std::to_string(setTimes.size()) + " distinct times seen)";
        return false;
    }
    const std::string strCounts = "MobileUpBytes (received, in thousands) is " +
                                  std::to_string(nReceived) + ", wanted " +
                                  std::to_string(nWantReceived) + " for the " +
                                  std::to_string(DEMO_TRAFFIC_BYTES) + " bytes the simulator sent";
    // The figure must have been right at some tick, be right now and never have been higher. If 50
    // was seen before 49, the step fails and names the 50.
    if (nReachedS < 0 || nReceived != nWantReceived || nMaxReceived != nWantReceived) {
        *pWhy =
            strCounts +
            (nMaxReceived > nReceived ? " (" + std::to_string(nMaxReceived) + " seen before)" : "");
        return false;
    }
    // With the bytes on the line at 1 s, a figure that is right at 2 s passes and one that is
    // right at 3 s fails.
    if (nOnTheLineS < 0 || nReachedS - nOnTheLineS > 1) {
        *pWhy = "the received figure reached " + std::to_string(nWantReceived) + " only " +
                std::to_string(nReachedS - std::max(nFirstTickS, nOnTheLineS)) +
                " ticks after the bytes were on the line (wanted within one tick)";
        return false;
    }
    // The host's own traffic has no fixed size, so the expected figure comes from what the
    // simulator received, rounded the same way.
    if (nSent != KiloFigure(nHostSent)) {
        *pWhy = "MobileDownBytes (sent, in thousands) is " + std::to_string(nSent) + ", wanted " +
                std::to_string(KiloFigure(nHostSent)) + " for the " + std::to_string(nHostSent) +
                " bytes the host sent";
        return false;
    }
    Say("   ok: received " + std::to_string(nReceived) + " KB for the " +
        std::to_string(DEMO_TRAFFIC_BYTES) + " bytes sent, within one tick; sent " +
        std::to_string(nSent) + " KB; the connection time running");
    return true;
}

// Relies on the link that connect made and traffic left up; the network checked is the one that
// was dialled.
bool TDemo::Diagnose(std::string* pWhy) {
    // The Internet step resolves this name; the demo never looks up a public one.
    Conn().SetText(KEY_MOBILE_DIAGNOSE_HOST_NAME, L"localhost");
    if (!DiagnoseAndReport(m_session, m_nNetwork, m_session.Budget(20000), pWhy)) {
        return false;
    }
    Say("   ok: every step passed");
    return true;
}

// After DisconnectAndWait succeeds, a short second wait covers the status text, which may come
// apart from the change of state.
bool TDemo::Disconnect(std::string* pWhy) {
    const std::size_t nMark = Conn().Mark();
    if (!DisconnectAndWait(m_session, m_session.Budget(15000), pWhy)) {
        return false;
    }
    const bool bStandby = Conn().WaitUntil(m_session.Budget(2000), [&] {
        return Conn().State() == STATE_STANDBY && Conn().SawMessage(nMark, L"网络已断开");
    });
    if (!bStandby) {
        *pWhy = "wanted standby with \"网络已断开\"; now " + DescribeState(Conn());
        return false;
    }
    Say("   ok: " + DescribeState(Conn()));
    return true;
}

// ReleaseDevice is only the request. The step is done when the state reads not ready and the
// closing text has appeared since the mark.
bool TDemo::Release(std::string* pWhy) {
    const std::size_t nMark = Conn().Mark();
    Conn()->ReleaseDevice();
    // The component lets the modem settle for 6 s of its own time before it lets go.
    const bool bReleased = Conn().WaitUntil(m_session.Budget(6000 + 4000), [&] {
        return Conn().State() == STATE_NOT_READY && Conn().SawMessage(nMark, L"进入待机模式");
    });
    if (!bReleased) {
        *pWhy = "wanted not ready with \"进入待机模式\"; now " + DescribeState(Conn());
        return false;
    }
    Say("   ok: " + DescribeState(Conn()));
    return true;
}

} // namespace

int RunDemo(const TParsedArgs& args) {
    TDemo demo(args);
    return demo.Run();
}

} // namespace tdtool
