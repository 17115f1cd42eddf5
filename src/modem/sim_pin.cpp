// The SIM's PIN: the lock state the modem reports, the status it shows, and the one PIN the
// component gives the SIM per device open. The PIN is a secret like the dial password: it is
// read into buffers of our own that are wiped after use, written to the port without the
// runner's trace (which would show it), and never logged.
#include "connection/td_connection.h"
#include "framework/vorn_util.h"
#include "modem/serial_port.h"
#include "modem/sim_rules.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/trace.h"

#include <cwchar>

namespace {

// The runner's pause before a command: the modem drops a command that follows the previous
// one too closely.
constexpr std::uint32_t PIN_COMMAND_PAUSE_MS = 50;
// Room for a setting of 127 characters and its terminator, as every host setting is read.
constexpr std::size_t PIN_CHARS = 128;

// The PIN setting, read into the caller's buffer (terminated); its length.
std::size_t ReadPinSetting(TTdConnection& conn, wchar_t (&szPin)[PIN_CHARS]) {
    conn.GetProperty(KEY_MOBILE_PIN, szPin, static_cast<int>(sizeof szPin));
    szPin[PIN_CHARS - 1] = L'\0';
    return std::wcslen(szPin);
}

bool SameText(const vorn::TSecretText& secText, const wchar_t* pszText, std::size_t nLength) {
    return secText.Data() != nullptr && secText.Size() == nLength && nLength != 0 &&
           std::wmemcmp(secText.Data(), pszText, nLength) == 0;
}

bool AwaitsDevice(const TTdConnection& conn) {
    return (conn.m_nState == STATE_INIT || conn.m_nState == STATE_NOT_READY) &&
           conn.m_nSubState == INIT_SENT;
}

} // namespace

void TTdConnection::ResetSimLockForOpen() {
    m_bPinSent = false;
    m_bPinVerdictDue = false;
    m_secPinSent.Clear();
    if (!GetText(KEY_MOBILE_SIM_LOCK).empty()) {
        SetProperty(KEY_MOBILE_SIM_LOCK, L"");
    }
    if (m_bPinTriesKnown) {
        SetPropertyInt(KEY_MOBILE_PIN_TRIES, -1);
        m_bPinTriesKnown = false;
    }
}

void TTdConnection::OnSimError(tdc::SimError error) {
    switch (error) {
    case tdc::SimError::None:
        return;
    case tdc::SimError::PinRequired:
        OnSimLockState(tdc::SIM_LOCK_PIN, false);
        return;
    case tdc::SimError::PukRequired:
        OnSimLockState(tdc::SIM_LOCK_PUK, false);
        return;
    case tdc::SimError::WrongPin:
        OnPinRefused();
        return;
    }
}

void TTdConnection::OnPinTries(int nTries) {
    SetPropertyInt(KEY_MOBILE_PIN_TRIES, nTries);
    m_bPinTriesKnown = true;
}

void TTdConnection::OnPinRefused() {
    if (!m_bPinVerdictDue) {
        return; // a wrong password to a command of the host's own
    }
    m_bPinVerdictDue = false;
    m_secPinRefused = m_secPinSent;
    m_secPinSent.Clear();
    vorn::WriteToLog(L"SIM卡不接受所给的PIN码,不再发送");
    // How many tries are left, where the modem can say (27.007 +CPINR); a modem without the
    // command answers ERROR, which nothing waits for.
    if (GetText(KEY_MOBILE_SIM_LOCK) != L"SIM PUK") {
        SendCommand(L"AT+CPINR=\"SIM PIN\"");
    }
    if (AwaitsDevice(*this)) {
        ShowMessage(tdc::TEXT_PIN_REFUSED);
    }
}

void TTdConnection::OnSimLockState(std::string_view strState, bool bQueried) {
    const std::wstring strWide = tdc::platform::AnsiToWide(strState);
    const std::wstring strBefore = GetText(KEY_MOBILE_SIM_LOCK);
    if (strBefore != strWide) {
        SetProperty(KEY_MOBILE_SIM_LOCK, strWide.c_str());
    }

    if (strState == tdc::SIM_LOCK_READY) {
        const bool bWasLocked = m_bPinVerdictDue || strBefore == L"SIM PIN";
        if (m_bPinVerdictDue) {
            m_bPinVerdictDue = false;
            m_secPinSent.Clear();
            vorn::WriteToLog(L"SIM卡已接受PIN码");
        }
        // The answers to the initialisation were the locked SIM's refusals: the commands are
        // given again to the SIM that is now open.
        if (bWasLocked && AwaitsDevice(*this)) {
            SendInitSequence();
        }
        return;
    }

    if (strState == tdc::SIM_LOCK_PUK) {
        // The last wrong try locked the PIN; a PUK is never given by the component.
        OnPinRefused();
        if (AwaitsDevice(*this)) {
            ShowMessage(tdc::TEXT_PUK_REQUIRED);
        }
        return;
    }

    if (strState != tdc::SIM_LOCK_PIN) {
        return; // another lock ("PH-SIM PIN", "SIM PIN2"): kept in the property only
    }
    // Still asking after the PIN was given: the answer to our own query says it was refused
    // (the lock codes of the other commands' errors were answered before the PIN came).
    if (m_bPinVerdictDue && bQueried) {
        OnPinRefused();
        return;
    }
    if (!AwaitsDevice(*this) || m_bPinVerdictDue) {
        return;
    }

    wchar_t szPin[PIN_CHARS] = {};
    const std::size_t nLength = ReadPinSetting(*this, szPin);
    const std::wstring_view strPin(szPin, nLength);
    const wchar_t* pszText = nullptr;
    if (nLength == 0) {
        pszText = tdc::TEXT_PIN_REQUIRED;
    } else if (SameText(m_secPinRefused, szPin, nLength) || !tdc::IsSendablePin(strPin)) {
        pszText = tdc::TEXT_PIN_REFUSED;
    } else if (m_bPinSent) {
        // Given on this open and taken, yet the SIM asks again: not given twice.
        pszText = tdc::TEXT_PIN_REQUIRED;
    } else if (vorn::CSerialPort* pPort = m_pSerialPort; pPort != nullptr) {
        // "AT+CPIN=\"<pin>\"" CR LF, built here so that no other copy of the PIN is made; the
        // trace shows the command with the PIN masked.
        char szCommand[9 + 8 + 4] = {};
        std::size_t n = 0;
        for (const char c : std::string_view("AT+CPIN=\"")) {
            szCommand[n++] = c;
        }
        for (const wchar_t c : strPin) {
            szCommand[n++] = static_cast<char>(c);
        }
        szCommand[n++] = '"';
        szCommand[n++] = '\r';
        szCommand[n++] = '\n';
        szCommand[n] = '\0';
        tdc::platform::ConsoleTrace("RunCommand:AT+CPIN=\"****\"\n");
        tdc::platform::Sleep(PIN_COMMAND_PAUSE_MS);
        m_bPinSent = true;
        // A write cut by its wait may have given the modem the whole command: the PIN counts
        // as given (it may have cost a try), and the verdict that comes is the PIN's.
        bool bCut = false;
        if (pPort->WriteText(szCommand, nullptr, &bCut) || bCut) {
            m_bPinVerdictDue = true;
            m_secPinSent.Assign(szPin, nLength);
            // The verdict: "+CPIN: READY", or still "+CPIN: SIM PIN" after a refusal whose
            // error line could not be told from the other commands' answers.
            SendCommand(L"AT+CPIN?");
        }
        vorn::WipeBytes(szCommand, sizeof szCommand);
    }
    vorn::WipeBytes(szPin, sizeof szPin);
    if (pszText != nullptr) {
        ShowMessage(pszText);
    }
}

const wchar_t* TTdConnection::SimLockWaitReason() {
    const std::wstring strState = GetText(KEY_MOBILE_SIM_LOCK);
    const std::string strNarrow = tdc::platform::WideToAnsi(strState);
    if (strNarrow != tdc::SIM_LOCK_PIN) {
        return tdc::SimLockText(strNarrow, false);
    }
    wchar_t szPin[PIN_CHARS] = {};
    const std::size_t nLength = ReadPinSetting(*this, szPin);
    const bool bRefused = nLength != 0 && (SameText(m_secPinRefused, szPin, nLength) ||
                                           !tdc::IsSendablePin(std::wstring_view(szPin, nLength)));
    vorn::WipeBytes(szPin, sizeof szPin);
    return tdc::SimLockText(strNarrow, bRefused);
}
