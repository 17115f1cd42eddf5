// The AT command runner: every command the component sends goes through RunCommand; the port
// is opened by OpenModemPort; host-queued commands run one per TM_RUN_AT_COMMAND.
#include "connection/td_connection.h"
#include "modem/modem_rules.h"
#include "modem/serial_port.h"
#include "modem/sim_rules.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/thread.h"
#include "platform/trace.h"

#include <tdconnect/secret_command.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>

namespace {
// The pause before every command: the modem drops a command that follows the previous one
// too closely.
constexpr std::uint32_t COMMAND_PAUSE_MS = 50;
// How long a command that ran out of time stays owed: its own time-out once more, within
// these bounds. A modem that has lost the command answers nothing, and the debt must end.
constexpr std::uint32_t OWED_MIN_MS = 1000;
constexpr std::uint32_t OWED_MAX_MS = 20000;
} // namespace

int TTdConnection::RunCommand(const std::wstring& strCommand, const wchar_t* pszSuccess,
                              const wchar_t* pszFailure, int nTimeoutMs, bool bAppendCrLf,
                              std::wstring* pReply, std::vector<std::string>* pReplyLines) {
    vorn::CSerialPort* pPort = m_pSerialPort;
    if (pPort == nullptr) {
        return -1;
    }
    // A command with a secret (the host may queue a PIN, a PUK, a lock's password) is traced
    // without its value.
    if (const char* pszMasked = tdc::SecretCommandMask(strCommand)) {
        tdc::platform::ConsoleTrace(std::string("RunCommand:") + pszMasked + "\n");
    } else {
        tdc::platform::ConsoleTraceW(L"RunCommand:" + strCommand + L"\n");
    }
    const std::wstring strText = bAppendCrLf ? strCommand + L"\r\n" : strCommand;
    tdc::platform::Sleep(COMMAND_PAUSE_MS);

    const bool bWaits = pszSuccess != nullptr || pszFailure != nullptr;
    // Unnamed: a named event would be shared by every process of the session, and a second
    // host would then wake this call with its own modem's replies.
    std::unique_ptr<tdc::platform::Event> pEvent;
    if (bWaits) {
        pPort->ClearReplyLines();
        pEvent = std::make_unique<tdc::platform::Event>(false, false);
    }
    if (!pPort->WriteText(tdc::platform::WideToAnsi(strText).c_str(), pEvent.get())) {
        // Nothing to wait for: the command did not (wholly) reach the modem, so no answer to
        // it can come. A gone device then costs each command its pause, not its time-out.
        if (bWaits) {
            pPort->ClearReplyEvent();
        }
        return -2;
    }
    if (!bWaits) {
        return 0;
    }

    int nResult = -2;
    bool bAnswered = false; // the command's answer has ended
    const std::uint32_t dwStart = tdc::platform::GetTickCount();
    const std::uint32_t dwTimeout = nTimeoutMs > 0 ? static_cast<std::uint32_t>(nTimeoutMs) : 0;
    std::uint32_t dwRemaining = dwTimeout;
    bool bDone = dwTimeout == 0;
    using EReplyMark = vorn::CSerialPort::EReplyMark;
    // A modem set to numeric answers says "0" for OK: the final result, in either form, is
    // what a command waiting for "OK" waits for.
    const bool bSuccessIsOk = pszSuccess != nullptr && std::wcscmp(pszSuccess, L"OK") == 0;
    while (!bDone) {
        pEvent->Wait(dwRemaining);
        // Every text of the command queued since the last wake, oldest first; one empty text
        // when none came.
        std::string strLine;
        EReplyMark eMark = EReplyMark::Line;
        bool bReal = pPort->PopReplyLine(&strLine, &eMark);
        for (;;) {
            if (pReplyLines != nullptr && bReal) {
                pReplyLines->push_back(strLine);
            }
            const std::wstring strWide = tdc::platform::AnsiToWide(strLine);
            if (pReply != nullptr) {
                *pReply = strWide;
            }
            int nMatch = tdc::modem::MatchReply(strWide, pszSuccess, pszFailure);
            if (nMatch == tdc::modem::REPLY_NO_MATCH && eMark == EReplyMark::FinalOk &&
                bSuccessIsOk) {
                nMatch = tdc::modem::REPLY_SUCCESS;
            }
            // The command's own final result ended its answer without the awaited text: no
            // more can come, and waiting on would only take the next command's answer.
            if (nMatch == tdc::modem::REPLY_NO_MATCH && eMark == EReplyMark::FinalRefused) {
                nMatch = tdc::modem::REPLY_FAILURE;
            }
            if (nMatch != tdc::modem::REPLY_NO_MATCH) {
                nResult = nMatch;
                bDone = true;
                bAnswered = true;
                break;
            }
            if (!bReal || !pPort->PopReplyLine(&strLine, &eMark)) {
                break;
            }
        }
        if (bDone) {
            break;
        }
        if (pPort->IsDeviceLost()) {
            nResult = -2; // no reply can come from a device that has gone
            break;
        }
        const std::uint32_t dwElapsed = tdc::platform::GetTickCount() - dwStart;
        if (dwElapsed >= dwTimeout) {
            nResult = -2;
            break;
        }
        dwRemaining = dwTimeout - dwElapsed;
    }
    if (bAnswered) {
        pPort->ClearReplyEvent();
    } else {
        // Out of time: the command stays owed, so that its late answer is taken as its own
        // and not as the next command's.
        pPort->LeaveReplyWait(std::clamp(dwTimeout, OWED_MIN_MS, OWED_MAX_MS));
    }
    return nResult;
}

int TTdConnection::SendCommand(const std::wstring& strCommand) {
    return RunCommand(strCommand, nullptr, nullptr, 0, true);
}

int TTdConnection::OpenModemPort(const std::wstring& strPortName) {
    tdc::platform::ConsoleTrace("OPEN PORT\n");
    const int nPort = tdc::modem::ParseComPortName(strPortName);
    if (nPort <= 0) {
        return -1;
    }
    // A port still open (its exclusive open would refuse the new one, and its reader would
    // run on unowned) is closed first.
    ClosePort();
    auto* pPort = new vorn::CSerialPort();
    if (!pPort->Open(nPort)) {
        // The cause, mapped once where the system said it, for the host ("无设备" alone does
        // not tell a busy port from a missing one).
        SetProperty(
            KEY_MOBILE_PORT_FAULT,
            tdc::platform::AnsiToWide(tdc::platform::SerialOpenFailureName(pPort->GetOpenFailure()))
                .c_str());
        pPort->Release();
        return -1;
    }
    SetProperty(KEY_MOBILE_PORT_FAULT, L"");
    m_pSerialPort = pPort;
    pPort->Advise(static_cast<vorn::IMsgDst*>(this));
    if (!pPort->StartReader()) {
        ClosePort();
        return -1;
    }
    return 0;
}

void TTdConnection::ClosePort() {
    vorn::CSerialPort* pPort = m_pSerialPort;
    if (pPort == nullptr) {
        return;
    }
    // A listing still unanswered can no longer end: its messages stay on the SIM.
    AbandonSimListing(L"端口关闭");
    pPort->Unadvise(static_cast<vorn::IMsgDst*>(this));
    m_pSerialPort = nullptr;
    pPort->Release();
}

int TTdConnection::QueueAtCommand(const char* pszCommand) {
    if (pszCommand == nullptr) {
        return -1;
    }
    CSignedLockObject lock(&m_lockAtQueue, 1);
    const std::size_t nLength = std::strlen(pszCommand);
    if (nLength >= sizeof(TAtCommand::szText)) {
        return -1;
    }
    TAtCommand command{};
    command.nLength = static_cast<std::int32_t>(nLength);
    std::memcpy(command.szText, pszCommand, nLength + 1);
    m_queAtCommands.push_back(command);
    PostThreadMessageW(TM_RUN_AT_COMMAND, 0, 0);
    return 0;
}

int TTdConnection::RunQueuedAtCommand() {
    TAtCommand command{};
    {
        // Not held while the command runs: a host thread queueing meanwhile need not wait
        // for the pause and the write. Only this thread removes, so the order holds.
        CSignedLockObject lock(&m_lockAtQueue, 1);
        if (m_queAtCommands.empty()) {
            return -1;
        }
        command = m_queAtCommands.front();
        m_queAtCommands.pop_front();
    }
    const std::size_t nLength = strnlen(command.szText, sizeof(command.szText));
    SendCommand(tdc::platform::AnsiToWide(std::string_view(command.szText, nLength)));
    return 0;
}
