// The connection object as built, its status publication and the reads by network number.
#include "connection/dispatch_rules.h"
#include "connection/td_connection.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace {

// Builds real connection objects with no modem behind them and checks what a caller can see:
// stored properties, return codes, and the notifications a recording sink collects. Make hands the
// first reference to a smart pointer whose deleter calls Release, so the object ends through its
// own count and not by a plain delete. Requests such as ReleaseDevice are carried out on another
// thread, so tests wait for their effect, and where nothing may arrive they pause before looking.
// The Dispatch table test needs no object, since RouteMessage depends only on its three arguments.
struct Owned {
    void operator()(TTdConnection* p) const { p->Release(); }
};
using Connection = std::unique_ptr<TTdConnection, Owned>;

// A new object already holds one reference, which the pointer takes over; adding another here
// would keep the object alive after the pointer is gone.
Connection Make() {
    return Connection(new TTdConnection());
}

// The limit has to stay above the longest text compared here, the 300 characters of
// ShowMessagePostsOnlyOnAChange. 8192 leaves room for them whether it counts characters or bytes.
std::wstring Text(TTdConnection& conn, const wchar_t* pszKey) {
    return conn.GetText(pszKey, 8192);
}

TEST(Construction, WritesTheTwentyDefaultsAndPostsNothing) {
    Connection conn = Make();
    tdctest::RecordingSink sink;
    sink.Attach(conn.get());
    EXPECT_EQ(conn->GetState(), STATE_INIT);
    tdctest::ExpectTexts([&](const wchar_t* pszKey) { return Text(*conn, pszKey); },
                         {
                             {L"MobileOnRf", L"1"},
                             {L"MobileNumber", L""},
                             {L"MobilePhoneNumber", L"*98*1#"},
                             {L"MobileRasEntryName", L"MIVO-Jolvar"},
                             {L"MobileApn", L"MVNET"},
                             {L"MobileConnTime", L"00:00:00"},
                             {L"NetFixName", L"Mobile"},
                             {L"MobileNetStr", L"23"},
                             {L"MobileMessage", L"无设备"},
                         });
    struct IntCase {
        const wchar_t* pszKey;
        int nValue;
    } ints[] = {{L"MobileUsim", 0},      {L"Mobile2GSignal", 0},  {L"Mobile3GSignal", 0},
                {L"MobileDownBytes", 0}, {L"MobileUpBytes", 0},   {L"MobileBpsBytes", 0},
                {L"MobileNetCount", 2},  {L"MobileNetSelect", 3}, {L"Mobile2GStatus", -1},
                {L"Mobile3GStatus", -1}, {L"MobileOnRf", 1}};
    for (const auto& i : ints) {
        int nValue = 12345;
        EXPECT_EQ(conn->vorn::TObject::GetPropertyInt(i.pszKey, &nValue), 0)
            << tdctest::Utf8(i.pszKey);
        EXPECT_EQ(nValue, i.nValue) << tdctest::Utf8(i.pszKey);
    }
    const std::wstring strCenter = Text(*conn, L"MobileSmsCenter");
    ASSERT_EQ(strCenter.size(), 14u);
    EXPECT_EQ(strCenter[0], L'+');
    EXPECT_EQ(strCenter.find_first_not_of(L"0123456789", 1), std::wstring::npos);
    wchar_t szInfo[8] = L"junk";
    EXPECT_EQ(conn->GetProperty(L"MobileInfo", szInfo, sizeof szInfo), -1);
    EXPECT_STREQ(szInfo, L"");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(sink.All().empty());
}

// Properties and sinks belong to one object, while the dial event number is nonzero and the same
// for all objects built here.
TEST(Construction, ObjectsAreIndependentAndShareTheRasDialEventNumber) {
    Connection a = Make();
    Connection b = Make();
    a->SetProperty(L"MobileApn", L"other");
    EXPECT_EQ(Text(*b, L"MobileApn"), L"MVNET");
    EXPECT_NE(a->m_uRasDialEventMsg, 0u);
    EXPECT_EQ(a->m_uRasDialEventMsg, b->m_uRasDialEventMsg);
    tdctest::RecordingSink sinkA;
    sinkA.Attach(a.get());
    // The text has to differ from the default message, because a repeated text posts nothing and
    // the check on sinkA would then prove nothing.
    b->ShowMessage(L"only b");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(sinkA.Count(CN_MESSAGE_CHANGED), 0u);
}

TEST(Construction, ReleaseEndsTheObjectWithWorkStillQueued) {
    TTdConnection* pConn = new TTdConnection();
    pConn->AddRef();
    EXPECT_EQ(pConn->Release(), 1);
    // Lines waiting for the worker are freed with the object, not leaked.
    for (int i = 0; i < 50; ++i) {
        char szLine[8];
        std::snprintf(szLine, 8, "+CSQ:%d", i);
        pConn->OnModemLine(szLine);
    }
    pConn->OpenDevice();
    pConn->Connect();
    EXPECT_EQ(pConn->Release(), 0);
}

TEST(Dispatch, FixedHandlersInEveryStateAndTheRestByState) {
    using tdc::Route;
    const int states[] = {STATE_INIT,
                          STATE_NOT_READY,
                          STATE_STANDBY,
                          STATE_CONNECTING,
                          STATE_CONNECTED,
                          STATE_DISCONNECTING,
                          7};
    const struct {
        unsigned uMsg;
        Route route;
    } fixed[] = {{TM_INIT_DEVICE, Route::InitDevice},
                 {TM_OPEN_CDROM, Route::OpenCdrom},
                 {TM_SEND_SMS, Route::SendSms},
                 {TM_READ_SMS, Route::ReadSms},
                 {TM_DIAGNOSE, Route::Diagnose},
                 {TM_RUN_AT_COMMAND, Route::RunAtCommand},
                 {TM_RELEASE_DEVICE, Route::ReleaseDevice}};
    // The component's private numbers: its own requests only with the object's post mark.
    const struct {
        unsigned uMsg;
        Route route;
    } own[] = {{TM_WINDOW_TIMER, Route::WindowTimer},
               {TM_RAS_DIAL_EVENT, Route::RasDialEvent},
               {TM_RADIO_OFF, Route::RadioOff},
               {TM_RESUME_DEVICE, Route::ResumeDevice},
               {TM_MODE_REFRESH, Route::ModeRefresh}};
    for (int nState : states) {
        // A modem line is the line assembly's own post; from elsewhere its pointer is foreign.
        EXPECT_EQ(tdc::RouteMessage(TM_MODEM_STRING, nState, true), Route::ModemString);
        EXPECT_EQ(tdc::RouteMessage(TM_MODEM_STRING, nState, false), Route::ForeignModemString);
        for (const auto& f : fixed) {
            for (bool bOwn : {false, true}) {
                EXPECT_EQ(tdc::RouteMessage(f.uMsg, nState, bOwn), f.route)
                    << f.uMsg << " in " << nState;
            }
        }
        for (const auto& o : own) {
            EXPECT_EQ(tdc::RouteMessage(o.uMsg, nState, true), o.route)
                << o.uMsg << " in " << nState;
            // Posted by anyone else, the number is an unknown one: where 4242 goes.
            EXPECT_EQ(tdc::RouteMessage(o.uMsg, nState, false),
                      tdc::RouteMessage(4242, nState, true))
                << o.uMsg << " from outside in " << nState;
        }
    }
    const struct {
        int nState;
        unsigned uMsg;
        Route route;
    } byState[] = {
        {STATE_INIT, TM_TIMER, Route::NotReadyTimer},
        {STATE_NOT_READY, TM_TIMER, Route::NotReadyTimer},
        {STATE_INIT, TM_CONNECT, Route::Drop},
        {STATE_NOT_READY, TM_DISCONNECT, Route::Drop},
        {STATE_STANDBY, TM_CONNECT, Route::StartConnect},
        {STATE_STANDBY, TM_DISCONNECT, Route::Drop},
        {STATE_STANDBY, TM_TIMER, Route::Drop},
        {STATE_CONNECTING, TM_DISCONNECT, Route::ConnectingMessage},
        {STATE_CONNECTING, TM_CONNECT, Route::ConnectingMessage},
        {STATE_CONNECTING, 4242, Route::ConnectingMessage},
        {STATE_CONNECTED, TM_TIMER, Route::ConnectedMessage},
        {STATE_CONNECTED, 4242, Route::ConnectedMessage},
        {STATE_DISCONNECTING, TM_TIMER, Route::DisconnectingTimer},
        {STATE_DISCONNECTING, TM_CONNECT, Route::Drop},
        {STATE_DISCONNECTING, TM_DISCONNECT, Route::Drop},
        {7, TM_TIMER, Route::Drop},
        {-2, TM_CONNECT, Route::Drop},
    };
    for (const auto& b : byState) {
        EXPECT_EQ(tdc::RouteMessage(b.uMsg, b.nState, false), b.route)
            << b.uMsg << " in " << b.nState;
    }
}

// Another module posts TM_MODEM_STRING with a text of its own (on its stack, in static storage):
// the worker neither frees it (ASan reports a delete[] of such memory) nor reads it as a line
// of the modem; the log says it was ignored.
TEST(Dispatch, ModemStringPostedByAnotherModuleIsNeitherFreedNorParsed) {
    tdctest::ScopedLog log;
    Connection conn = Make();
    static char szStatic[] = "+CGSN: 861234567890123";
    char szStack[] = "^SYSINFO:2,3,0,15,1";
    std::thread host([&] {
        conn->PostThreadMessageW(TM_MODEM_STRING, reinterpret_cast<tdc::MsgWParam>(szStatic), 0);
        conn->PostThreadMessageW(TM_MODEM_STRING, reinterpret_cast<tdc::MsgWParam>(szStack), 0);
        // A guessed mark is not the object's either.
        conn->PostThreadMessageW(TM_MODEM_STRING, reinterpret_cast<tdc::MsgWParam>(szStack), 1);
    });
    host.join();
    // The object's own line behind them: once it has acted, the foreign posts were handled.
    conn->OnModemLine("+CIMI: 460001234567890");
    ASSERT_TRUE(tdctest::WaitUntil([&] { return !Text(*conn, L"MobileCimi").empty(); }));
    EXPECT_EQ(Text(*conn, L"MobileImem"), L"");
    int nMode = -7;
    conn->vorn::TObject::GetPropertyInt(L"MobileMode", &nMode);
    EXPECT_EQ(nMode, 0) << "a foreign text was parsed";
    EXPECT_EQ(conn->GetState(), STATE_INIT);
    EXPECT_STREQ(szStatic, "+CGSN: 861234567890123");
    EXPECT_TRUE(log.Contains("TM_MODEM_STRING posted by another module ignored")) << log.Text();
}

// Both calls may return before their request is carried out, so the flags are polled. After the
// resume each flag has its own wait, and the test does not depend on which is cleared first.
TEST(Dispatch, ReleaseSetsBothFlagsAndResumeClearsThemAndReinitialises) {
    Connection conn = Make();
    conn->ReleaseDevice();
    ASSERT_TRUE(tdctest::WaitUntil([&] { return conn->m_bReleased == 1; }));
    EXPECT_EQ(conn->m_bRadioOffOnStandby, 1);
    EXPECT_EQ(conn->GetState(), STATE_INIT) << "in STATE_INIT the release only posts a disconnect";
    conn->ResumeDevice();
    EXPECT_TRUE(tdctest::WaitUntil([&] { return conn->m_bReleased == 0; }));
    EXPECT_TRUE(tdctest::WaitUntil([&] { return conn->m_bRadioOffOnStandby == 0; }));
}

// A new object is in STATE_INIT, so the call is refused with -1 in its return value.
TEST(Dispatch, RadioOffOutsideStandbyRefuses) {
    Connection conn = Make();
    EXPECT_EQ(conn->RadioOff(), -1);
}

// Three lines go in and three reads take them out in the same order. Unlike ShowMessage, a line
// equal to the one before it is queued and posted again.
TEST(Info, QueueDeliversEachLineOnceInOrderAndCutsAtTheCapacity) {
    Connection conn = Make();
    tdctest::RecordingSink sink;
    sink.Attach(conn.get());
    conn->ShowInfo(L"正在准备设备");
    conn->ShowInfo(L"正在准备设备");
    conn->ShowInfo(L"abcdefgh");
    ASSERT_TRUE(sink.WaitUntil([](const auto& all) { return all.size() == 3; }));
    EXPECT_EQ(sink.Count(CN_INFO_CHANGED, 3, 0), 3u) << "every line posts, also a repeated one";

    wchar_t szText[64];
    // The capacity is in bytes, not characters, which is why sizeof is passed without a division.
    EXPECT_EQ(conn->GetProperty(L"MobileInfo", szText, sizeof szText), 0);
    EXPECT_STREQ(szText, L"正在准备设备");
    EXPECT_EQ(conn->GetProperty(L"MobileInfo", szText, sizeof szText), 0);
    EXPECT_STREQ(szText, L"正在准备设备");
    // Room for five characters: four of the text and the terminator; the whole entry goes.
    wchar_t szSmall[6] = {L'x', L'x', L'x', L'x', L'x', L'y'};
    EXPECT_EQ(conn->GetProperty(L"MobileInfo", szSmall, 5 * sizeof(wchar_t)), 0);
    EXPECT_STREQ(szSmall, L"abcd");
    // The sixth element lies beyond the five offered and must keep its mark.
    EXPECT_EQ(szSmall[5], L'y');
    // The rest of the cut line, "efgh", is not kept for a later read: the queue is empty now, so
    // the result is -1 and the buffer is cleared.
    EXPECT_EQ(conn->GetProperty(L"MobileInfo", szText, sizeof szText), -1);
    EXPECT_STREQ(szText, L"");
}

// The line queues take an int written with SetPropertyInt as its text, as the C interface
// does: "MobileInfo" appends it, "MobileModemLine" refuses it (only the modem fills it).
TEST(Info, AnIntWrittenToALineQueueIsItsText) {
    Connection conn = Make();
    EXPECT_EQ(conn->SetPropertyInt(L"MobileInfo", 42), 0);
    wchar_t szText[16] = L"wrong";
    EXPECT_EQ(conn->GetProperty(L"MobileInfo", szText, sizeof szText), 0);
    EXPECT_STREQ(szText, L"42");
    EXPECT_EQ(conn->SetPropertyInt(L"MobileModemLine", 7), -1);
    EXPECT_EQ(conn->GetProperty(L"MobileModemLine", szText, sizeof szText), -1);
}

// Setting MobileInfo puts a line in the queue. A read that cannot hold even the terminator fails
// and takes nothing out, whereas a read with room for a shortened text succeeds and uses the entry
// up.
TEST(Info, AReadWithNoRoomForTheTerminatorLeavesTheEntryQueued) {
    Connection conn = Make();
    conn->SetProperty(L"MobileInfo", L"kept");
    wchar_t cGuard = L'g';
    // One byte is less than one wchar_t, so it counts as no room, just like zero and a negative
    // capacity.
    EXPECT_EQ(conn->GetProperty(L"MobileInfo", &cGuard, 1), -1);
    EXPECT_EQ(conn->GetProperty(L"MobileInfo", &cGuard, 0), -1);
    EXPECT_EQ(conn->GetProperty(L"MobileInfo", &cGuard, -8), -1);
    EXPECT_EQ(cGuard, L'g');
    wchar_t szText[16];
    EXPECT_EQ(conn->GetProperty(L"MobileInfo", szText, sizeof szText), 0);
    EXPECT_STREQ(szText, L"kept");
}

// Four calls give two notifications. The first repeats the default text, the second changes it,
// the third repeats the second, and the fourth changes it back.
TEST(Status, ShowMessagePostsOnlyOnAChange) {
    Connection conn = Make();
    tdctest::RecordingSink sink;
    sink.Attach(conn.get());
    conn->ShowMessage(L"无设备"); // the text already shown
    conn->ShowMessage(L"初始化完成");
    conn->ShowMessage(L"初始化完成");
    conn->ShowMessage(L"无设备");
    // The wait ends at the second notification; the pause after it gives a wrong third one time to
    // show up in the exact count.
    ASSERT_TRUE(sink.WaitUntil([](const auto& all) { return all.size() >= 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(sink.Count(CN_MESSAGE_CHANGED, 3, 0), 2u);
    EXPECT_EQ(Text(*conn, L"MobileMessage"), L"无设备");
    // A long message must be stored whole: 300 characters go in and the same 300 are read back.
    const std::wstring strLong(300, L'x');
    conn->ShowMessage(strLong);
    EXPECT_EQ(Text(*conn, L"MobileMessage"), strLong);
}

// The reported mode chooses which level is written. The other one is filled only if it was 0, and
// level 0 in mode 15 clears both. With mode 15, old levels 2 and 1 and a new level of 5, the 2G
// value stays 2, the 3G value becomes 5, and only the 3G change is posted.
TEST(Status, SignalLevelFollowsTheReportedMode) {
    struct Case {
        const char* pszName;
        const wchar_t* pszMode;
        int nOld2G, nOld3G, nLevel;
        int nNew2G, nNew3G;
        bool bPost2G, bPost3G;
    } cases[] = {
        {"3G mode fills an empty 2G value too", L"15", 0, 0, 3, 3, 3, true, true},
        {"3G mode keeps a known 2G value", L"15", 2, 1, 5, 2, 5, false, true},
        {"2G mode fills an empty 3G value too", L"3", 0, 0, 2, 2, 2, true, true},
        {"2G mode keeps a known 3G value", L"3", 1, 4, 5, 5, 4, true, false},
        {"level 0 clears both", L"15", 2, 3, 0, 0, 0, true, true},
        {"level 0 with both already 0 posts nothing", L"3", 0, 0, 0, 0, 0, false, false},
        {"another mode writes nothing", L"13", 1, 1, 5, 1, 1, false, false},
        {"no mode reported yet writes nothing", nullptr, 1, 1, 5, 1, 1, false, false},
        {"the same level posts nothing", L"15", 4, 4, 4, 4, 4, false, false},
    };
    for (const Case& c : cases) {
        Connection conn = Make();
        // A null mode leaves MobileMode unwritten, which is the state before any mode has been
        // reported.
        if (c.pszMode != nullptr) {
            conn->SetProperty(L"MobileMode", c.pszMode);
        }
        conn->SetPropertyInt(L"Mobile2GSignal", c.nOld2G);
        conn->SetPropertyInt(L"Mobile3GSignal", c.nOld3G);
        tdctest::RecordingSink sink;
        sink.Attach(conn.get());
        conn->SetSignalLevel(c.nLevel);
        conn->PostMsg(0x7777, 0, 0); // a marker: everything before it has been delivered
        ASSERT_TRUE(sink.WaitFor(0x7777)) << c.pszName;
        EXPECT_EQ(conn->GetInt(L"Mobile2GSignal"), c.nNew2G) << c.pszName;
        EXPECT_EQ(conn->GetInt(L"Mobile3GSignal"), c.nNew3G) << c.pszName;
        const auto all = sink.All();
        // The network numbers are collected in order of arrival and not just counted, so a 3G
        // notification ahead of the 2G one fails the comparison.
        std::vector<int> posted;
        for (const auto& note : all) {
            if (note.nMsg == CN_DATA_CHANGED) {
                posted.push_back(note.wParam);
            }
        }
        std::vector<int> expected;
        if (c.bPost2G) {
            expected.push_back(2);
        }
        if (c.bPost3G) {
            expected.push_back(3);
        }
        EXPECT_EQ(posted, expected) << c.pszName << " (2G before 3G)";
    }
}

// Only networks 2 and 3 are known, and the short key must match in case. Anything else still
// returns 0 but leaves the output as it was, so a caller has to preset the variable to notice that
// nothing was read.
TEST(Status, ReadsByNetworkNumber) {
    Connection conn = Make();
    conn->SetPropertyInt(L"Mobile2GSignal", 2);
    conn->SetPropertyInt(L"Mobile3GSignal", 4);
    conn->SetPropertyInt(L"Mobile2GStatus", 1);
    conn->SetPropertyInt(L"Mobile3GStatus", 3);
    struct Case {
        int nNetwork;
        const wchar_t* pszKey;
        int nExpected; // -99: left untouched
    } cases[] = {{3, L"Signal", 4},   {2, L"Signal", 2},   {2, L"Status", 1},
                 {3, L"Status", 3},   {4, L"Signal", -99}, {3, L"signal", -99},
                 {1, L"Status", -99}, {3, L"Message", -99}};
    for (const Case& c : cases) {
        int nValue = -99;
        EXPECT_EQ(conn->GetPropertyInt(c.nNetwork, c.pszKey, &nValue), 0);
        EXPECT_EQ(nValue, c.nExpected) << c.nNetwork << " " << tdctest::Utf8(c.pszKey);
    }
    conn->ShowMessage(L"初始化完成");
    // There is one message text for the object, and both network numbers read it.
    for (int nNetwork : {2, 3}) {
        wchar_t szText[32] = L"";
        EXPECT_EQ(conn->GetProperty(nNetwork, L"Message", szText, sizeof szText), 0);
        EXPECT_STREQ(szText, L"初始化完成");
    }
    // An unknown network, or a key that is not a text, reports 0 without touching the buffer.
    wchar_t szUntouched[8] = L"same";
    EXPECT_EQ(conn->GetProperty(4, L"Message", szUntouched, sizeof szUntouched), 0);
    EXPECT_EQ(conn->GetProperty(3, L"Signal", szUntouched, sizeof szUntouched), 0);
    EXPECT_STREQ(szUntouched, L"same");
}

// Refused calls return -1 and leave the buffer alone, unlike a read of the empty information
// queue, which returns -1 and clears it.
TEST(BadInput, NullPointersAndNegativeCapacitiesAreRefused) {
    Connection conn = Make();
    tdctest::RecordingSink sink;
    sink.Attach(conn.get());
    wchar_t szText[8] = L"same";
    EXPECT_EQ(conn->GetProperty(static_cast<const wchar_t*>(nullptr), szText, 16), -1);
    EXPECT_EQ(conn->GetProperty(L"MobileApn", nullptr, 16), -1);
    EXPECT_EQ(conn->GetProperty(L"MobileApn", szText, -2), -1);
    EXPECT_EQ(conn->GetProperty(3, nullptr, szText, 16), -1);
    EXPECT_EQ(conn->GetProperty(3, L"Message", nullptr, 16), -1);
    EXPECT_EQ(conn->GetProperty(3, L"Message", szText, -1), -1);
    EXPECT_STREQ(szText, L"same");
    EXPECT_EQ(conn->GetPropertyInt(3, L"Signal", nullptr), -1);
    EXPECT_EQ(conn->GetPropertyInt(3, nullptr, nullptr), -1);
    // A null line must not enter the queue, because each queued line posts a notification and the
    // sink has to stay empty to the end.
    EXPECT_EQ(conn->SetProperty(L"MobileInfo", nullptr), -1);
    EXPECT_EQ(conn->SetProperty(nullptr, L"x"), -1);
    EXPECT_EQ(conn->OnModemLine(nullptr), -1);
    EXPECT_EQ(conn->OnModemLine(""), -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(sink.All().empty());
}

} // namespace
