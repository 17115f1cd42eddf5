// Arbitrary bytes from the modem: once through the line assembly (one PM_RX_CHAR per byte, the
// lines go to the worker thread and its parser) and once straight into ProcessModemString,
// split at LF with CR dropped as the assembly does. Nothing is asserted: a crash, a sanitizer
// report or a hang is the finding.
//
// The target plays the host's part too: what the component keeps for a host until the host
// takes it (the "MobileInfo" lines, the received messages) is taken after every input, and the
// object behind the line assembly, whose worker handles the lines on its own time, is made anew
// every few hundred inputs. Without that the two unbounded stores and the worker's backlog grew
// with every input (the received messages most of all).
//
// Most of the growth of the process was the address sanitizer's own: a quarantine of 256 MB
// of freed blocks, held in as many size classes as lines of different lengths were made, and
// memory never given back. The target asks for a smaller quarantine and for memory to be given
// back, so that an hour's run stays within 2 GB; 64 MB of freed blocks still hold every line
// and message of the last inputs, which is where a use after free of this component would be.
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "platform/clock.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

TTdConnection* g_pAssembled = nullptr;
TTdConnection* g_pDirect = nullptr;
unsigned g_nInputs = 0;

// Inputs between two fresh objects behind the line assembly.
constexpr unsigned ASSEMBLED_LIFETIME = 512;

// A released object refuses every initialisation, so a "^RFSW: 1" line in the not-ready
// state posts TM_INIT_DEVICE to its worker without starting a discovery there while this
// thread drives the parser.
TTdConnection* NewReleasedConnection() {
    auto* pConnection = new TTdConnection();
    pConnection->m_bReleased = 1;
    return pConnection;
}

// What a host does with what the component keeps for it: reads every progress line and takes
// the received messages away.
void TakeWhatTheHostWouldTake(TTdConnection* pConnection) {
    wchar_t szInfo[64];
    while (pConnection->GetProperty(KEY_MOBILE_INFO, szInfo, sizeof szInfo) == 0) {
    }
    CSignedLockObject lock(&pConnection->m_lockSms, 1);
    std::vector<SmsRecord>().swap(pConnection->m_vecReceivedSms);
}

} // namespace

extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=64:allocator_release_to_os_interval_ms=5000";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Traces and log lines are the component's normal output; keep them off the terminal.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        return 0;
    }
    vorn::SetLogFilePath("/dev/null");
    tdc::platform::SetTimeScale(1000);
    g_pAssembled = NewReleasedConnection();
    g_pDirect = NewReleasedConnection();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (g_pDirect == nullptr) {
        return 0;
    }
    // The first byte picks the connection state, as several rules depend on it.
    int nState = STATE_STANDBY;
    if (nSize > 0) {
        nState = static_cast<int>(pData[0] % 6) - 1;
        ++pData;
        --nSize;
    }

    for (std::size_t i = 0; i < nSize; ++i) {
        g_pAssembled->ProcessMsg(PM_RX_CHAR, static_cast<int>(static_cast<signed char>(pData[i])),
                                 3);
    }
    // A final LF hands on the rest, so that no input leaves its tail for the next one.
    g_pAssembled->ProcessMsg(PM_RX_CHAR, '\n', 3);

    g_pDirect->m_nState = nState;
    g_pDirect->m_bExpectSmsPdu = false;
    std::string strLine;
    auto fnFlush = [&]() {
        if (!strLine.empty()) {
            g_pDirect->ProcessModemString(strLine.c_str());
            strLine.clear();
        }
    };
    for (std::size_t i = 0; i < nSize; ++i) {
        const char c = static_cast<char>(pData[i]);
        if (c == '\r') {
            continue;
        }
        if (c == '\n') {
            fnFlush();
        } else {
            strLine.push_back(c);
        }
    }
    fnFlush();

    TakeWhatTheHostWouldTake(g_pDirect);
    TakeWhatTheHostWouldTake(g_pAssembled);
    if (++g_nInputs % ASSEMBLED_LIFETIME == 0) {
        // Ends its worker after the line in hand; the lines still queued are freed.
        delete g_pAssembled;
        g_pAssembled = NewReleasedConnection();
    }
    return 0;
}
