// Arbitrary bytes from the modem: once through the line assembly (one PM_RX_CHAR per byte, the
// lines go to the worker thread and its parser) and once straight into ProcessModemString,
// split at LF with CR dropped as the assembly does. Nothing is asserted: a crash, a sanitizer
// report or a hang is the finding.
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "platform/clock.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

TTdConnection* g_pAssembled = nullptr;
TTdConnection* g_pDirect = nullptr;

// A released object refuses every initialisation, so a "^RFSW: 1" line in the not-ready
// state posts TM_INIT_DEVICE to its worker without starting a discovery there while this
// thread drives the parser.
TTdConnection* NewReleasedConnection() {
    auto* pConnection = new TTdConnection();
    pConnection->m_bReleased = 1;
    return pConnection;
}

} // namespace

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
    return 0;
}
