// Replies tied to their commands, against a modem the test plays line by line on a raw pty: a
// late answer to an SMS part that ran out of time, a late error of a read sent before a send,
// a refusal after the part's own prompt, a modem that ends its lines with CR alone or answers
// in numeric form (ATV0), and a PIN whose write the modem's flow control cut.
#include "connection/td_connection.h"
#include "modem_test_support.h"
#include "platform/clock.h"

#include <connection_fixture.h>
#include <init_sequence.h>
#include <scripted_modem.h>
#include <test_support.h>

#include <tdconnect/properties.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Real milliseconds: long enough under any load.
constexpr int WAIT_REAL_MS = 20000;

// The form a played modem writes its answers in.
enum class ELineForm {
    Verbose, // "\r\n<text>\r\n" for every line (ATV1, S3 CR, S4 LF)
    CrOnly,  // "\r<text>\r": a modem that sends no LF
    Numeric, // ATV0: information text "<text>\r\n", a result code "<digit>\r"
};

// One answer: information lines and the final result (verbose), written in the form.
std::string Answer(ELineForm eForm, const std::vector<std::string>& vecInfo,
                   const std::string& strFinal = "OK") {
    std::string strOut;
    for (const std::string& strInfo : vecInfo) {
        strOut += eForm == ELineForm::Verbose  ? "\r\n" + strInfo + "\r\n"
                  : eForm == ELineForm::CrOnly ? "\r" + strInfo + "\r"
                                               : strInfo + "\r\n";
    }
    if (eForm == ELineForm::Numeric) {
        return strOut + (strFinal == "OK" ? "0" : "4") + "\r";
    }
    return strOut +
           (eForm == ELineForm::Verbose ? "\r\n" + strFinal + "\r\n" : "\r" + strFinal + "\r");
}

// The far side of a raw pty played as a modem. Every command line (up to its CR) is recorded
// and answered from a table in the modem's line form; a command without an entry gets its
// plain final result, one whose entry is empty gets nothing. A command that takes a PDU is
// given nothing: the test plays its prompt and answer. The PDU after it (up to Ctrl-Z) is
// recorded as a line of its own.
class TPlayedModem : public tdctest::PlayedSmsModem {
public:
    explicit TPlayedModem(ELineForm eForm = ELineForm::Verbose)
        : PlayedSmsModem(Answer(eForm, {})) {}
};

using tdctest::ScopedTimeScale;

class ReplyChannelTest : public tdctest::ConnectionTest {
protected:
    ReplyChannelTest() : ConnectionTest("TD Played Modem") {}

    // A connection whose port is the played modem's pty, without the initialisation.
    void OpenPortOn(TPlayedModem& modem) {
        m_vecEnv.push_back(std::make_unique<tdctest::ScopedEnv>("TDCONNECT_COM7", modem.Path()));
        Build();
        ASSERT_EQ(m_pConn->OpenModemPort(L"COM7"), 0);
        m_pConn->SetProperty(KEY_MOBILE_SMS_CENTER, L"+8613800100500");
    }
    // A connection that finds the played modem and initialises it.
    void OpenDeviceOn(TPlayedModem& modem) {
        PointAt(modem.Path(), "");
        Build();
        m_pConn->OpenDevice();
    }
    std::pair<int, int> WaitSent() {
        if (!m_sink.WaitFor(CN_SMS_SENT)) {
            return {-1, -1};
        }
        const tdctest::Notification note = m_sink.Of(CN_SMS_SENT).front();
        return {note.wParam, note.lParam};
    }
    bool WaitLog(const std::wstring& strText) {
        return tdctest::WaitUntil([&] { return m_pLog->Contains(tdctest::Utf8(strText)); },
                                  WAIT_REAL_MS);
    }
    bool WaitState(int nState) { return ConnectionTest::WaitState(nState, WAIT_REAL_MS); }
    std::wstring Message() { return m_pConn->GetText(KEY_MOBILE_MESSAGE, 512); }
};

const std::string PROMPT = "\r\n> ";

// ---- SMS parts

// Recipient 1 answers after its part ran out of time, recipient 2 never: the late "+CMGS:" is
// the first part's, not the second's, and neither recipient counts as accepted in time.
TEST_F(ReplyChannelTest, LateAnswerOfAPartIsNotTheNextPartsAnswer) {
    TPlayedModem modem;
    OpenPortOn(modem);
    m_pConn->SendSms(L"13900000001;13900000002", L"hi");
    ASSERT_TRUE(modem.WaitFor("AT+CMGS="));
    modem.Write(PROMPT);
    ASSERT_TRUE(modem.WaitFor("PDU "));
    // Silent past the part's time-out: the second recipient's command and PDU follow it.
    ASSERT_TRUE(modem.WaitFor("AT+CMGS=", 2));
    ASSERT_TRUE(modem.WaitFor("PDU ", 2));
    modem.Write("\r\n+CMGS: 5\r\n\r\nOK\r\n");
    EXPECT_EQ(WaitSent(), std::make_pair(2, 0));
    EXPECT_TRUE(WaitLog(L"命令AT+CMGS超时后的应答:+CMGS: 5")) << m_pLog->Text();
}

// "AT+CMGR=3" answered late with "+CMS ERROR: 321" while the send's command and PDU are already
// on their way: the error comes before the send's prompt and is the read's, not the part's.
TEST_F(ReplyChannelTest, LateErrorOfAReadIsNotTheSendsAnswer) {
    TPlayedModem modem;
    modem.SetAnswer("AT+CMGR=3", "");
    OpenPortOn(modem);
    m_pConn->ReadSms(3);
    ASSERT_TRUE(modem.WaitFor("AT+CMGR=3"));
    m_pConn->SendSms(L"13900000001", L"hi");
    ASSERT_TRUE(modem.WaitFor("AT+CMGS="));
    ASSERT_TRUE(modem.WaitFor("PDU "));
    modem.Write("\r\n+CMS ERROR: 321\r\n");
    modem.Write(PROMPT);
    modem.Write("\r\n+CMGS: 7\r\n\r\nOK\r\n");
    EXPECT_EQ(WaitSent(), std::make_pair(1, 1));
}

// After the part's own prompt a final result is the part's: a plain "ERROR" (which the
// failure text "ERROR:" does not hold) ends it at once, and the next recipient is sent.
TEST_F(ReplyChannelTest, RefusalAfterThePartsPromptEndsItAtOnce) {
    TPlayedModem modem;
    OpenPortOn(modem);
    const std::uint32_t dwStart = tdc::platform::GetTickCount();
    m_pConn->SendSms(L"13900000001;13900000002", L"hi");
    ASSERT_TRUE(modem.WaitFor("AT+CMGS="));
    modem.Write(PROMPT);
    ASSERT_TRUE(modem.WaitFor("PDU "));
    modem.Write("\r\nERROR\r\n");
    ASSERT_TRUE(modem.WaitFor("AT+CMGS=", 2));
    EXPECT_LT(tdc::platform::GetTickCount() - dwStart, 16000u) << "the part waited its time-out";
    modem.Write(PROMPT);
    ASSERT_TRUE(modem.WaitFor("PDU ", 2));
    modem.Write("\r\n+CMGS: 8\r\n\r\nOK\r\n");
    EXPECT_EQ(WaitSent(), std::make_pair(2, 1));
}

// ---- line forms

// A modem with a SIM and service, as far as the initialisation asks, in the given form.
void AnswerAsReadyModem(TPlayedModem& modem, ELineForm eForm) {
    const std::string strCsca = "+CSCA: \"+8613800100500\",145";
    modem.SetAnswer("AT^CARDMODE", Answer(eForm, {"^CARDMODE: 1"}));
    modem.SetAnswer("AT+CFUN?", Answer(eForm, {"+CFUN: 1"}));
    modem.SetAnswer("at^sysinfo", Answer(eForm, {"^SYSINFO:2,3,0,15,1"}));
    modem.SetAnswer("at+csca?", Answer(eForm, {strCsca}));
    modem.SetAnswer(tdctest::SIM_LISTING_COMMAND, Answer(eForm, {strCsca}));
}

class LineFormTest : public ReplyChannelTest, public testing::WithParamInterface<ELineForm> {
protected:
    // The probe of a ready device waits 1000 ms for its answer: on this clock still half a
    // second of real time.
    ScopedTimeScale m_scale{2.0};
};

TEST_P(LineFormTest, ModemReachesStandbyAndAnswersTheProbe) {
    TPlayedModem modem(GetParam());
    AnswerAsReadyModem(modem, GetParam());
    OpenDeviceOn(modem);
    ASSERT_TRUE(WaitState(STATE_STANDBY)) << tdctest::Utf8(Message());
    EXPECT_EQ(Message(), L"初始化完成");
    EXPECT_EQ(m_pConn->GetInt(KEY_MOBILE_MODE), 15);
    // A ready device is asked whether it is still there: "ate 0", whose "OK" is "0" in the
    // numeric form.
    m_pConn->OpenDevice();
    ASSERT_TRUE(modem.WaitFor("ate 0", 2));
    ASSERT_TRUE(modem.WaitFor("at+csca?"));
    SettleWorker();
    EXPECT_EQ(m_pConn->GetState(), STATE_STANDBY);
    EXPECT_EQ(Message(), L"初始化完成");
}

INSTANTIATE_TEST_SUITE_P(Forms, LineFormTest,
                         testing::Values(ELineForm::Verbose, ELineForm::CrOnly, ELineForm::Numeric),
                         [](const auto& info) {
                             return info.param == ELineForm::Verbose  ? std::string("Verbose")
                                    : info.param == ELineForm::CrOnly ? std::string("CrOnly")
                                                                      : std::string("Numeric");
                         });

// ---- a cut PIN write

// The modem holds its flow control while the PIN goes out: the write is cut, yet the PIN
// counts as given, and the verdict that comes once the modem takes bytes again is the PIN's:
// refused, shown, and not given again at the next open.
TEST_F(ReplyChannelTest, CutPinWriteCountsAsSentAndItsVerdictIsThePins) {
    ScopedTimeScale scale(2.0); // the readiness wait keeps 5 s of real time
    TPlayedModem modem;
    OpenDeviceOn(modem);
    m_pConn->SetProperty(KEY_MOBILE_PIN, L"48261937");
    ASSERT_TRUE(modem.WaitFor(tdctest::SIM_LISTING_COMMAND));
    modem.Pty().HoldOutput(true);
    modem.Write("\r\n+CPIN: SIM PIN\r\n");
    ASSERT_TRUE(tdctest::WaitUntil(
        [&] { return m_pConn->GetText(KEY_MOBILE_SIM_LOCK, 64) == L"SIM PIN"; }, WAIT_REAL_MS));
    SettleWorker();
    modem.Pty().HoldOutput(false);
    modem.Write("\r\n+CME ERROR: 16\r\n");
    ASSERT_TRUE(tdctest::WaitUntil([&] { return Message() == L"PIN码错误"; }, WAIT_REAL_MS))
        << tdctest::Utf8(Message());

    // The next open: the SIM asks again, and the refused PIN is not given.
    ASSERT_TRUE(WaitState(STATE_NOT_READY));
    const std::size_t nListings = modem.CountPrefix(tdctest::SIM_LISTING_COMMAND);
    m_pConn->OpenDevice();
    ASSERT_TRUE(modem.WaitFor(tdctest::SIM_LISTING_COMMAND, nListings + 1));
    modem.Write("\r\n+CPIN: SIM PIN\r\n");
    SettleWorker();
    EXPECT_EQ(modem.CountPrefix("AT+CPIN=\""), 0u) << "the refused PIN was given again";
    EXPECT_TRUE(tdctest::WaitUntil([&] { return Message() == L"PIN码错误"; }, WAIT_REAL_MS));
}

} // namespace
