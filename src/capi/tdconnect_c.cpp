// The flat C interface: a handle around the connection object that CreateConnectInterFace
// builds and its callback sink. Each function converts its texts and calls the object's own
// operation; no C++ exception leaves a function of this file.
#include "capi/callback_sink.h"
#include "capi/text_out.h"
#include "capi/wiped_text.h"
#include "connection/td_connection.h"
#include "platform/codepage.h"

#include <tdconnect/tdconnect_c.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#ifndef TDCONNECT_VERSION
#error "TDCONNECT_VERSION is set by the build (project version)"
#endif

struct TdcConnection {
    TTdConnection* pObject = nullptr;
    tdc::capi::TCallbackSink sink;
    bool bAdvised = false; // the sink, from the first callback set until the handle goes
};

namespace {

using tdc::capi::ClearBuffer;
using tdc::capi::CopyOut;
using tdc::capi::IsValidBuffer;
using tdc::capi::TTextIn;
using tdc::capi::TWipedText;
using tdc::platform::WideToUtf8;

// Runs the body; an exception (a conversion or a copy that could not allocate) is a refusal.
template <class TBody> int Guarded(TBody&& fnBody) noexcept {
    try {
        // The body's result passes through unchanged, so the object's own return codes reach the
        // caller wherever a body does not translate them.
        return fnBody();
    } catch (...) {
        return TDC_E_REFUSED;
    }
}

// Texts in the caller's form, for the received messages.
template <class TChar> std::basic_string<TChar> ToCaller(const std::wstring& strWide);
// The primary template has no definition, so only the char and wchar_t forms exist.
template <> std::string ToCaller<char>(const std::wstring& strWide) {
    return WideToUtf8(strWide);
}
template <> std::wstring ToCaller<wchar_t>(const std::wstring& strWide) {
    return strWide;
}

// A value handed to the caller's buffer in the caller's form: wide as it is, UTF-8 through a
// wiped copy.
int CopyToCaller(std::wstring_view strValue, wchar_t* pBuffer, int nSize, int* pNeeded) {
    return CopyOut<wchar_t>(strValue, pBuffer, nSize, pNeeded);
}
int CopyToCaller(std::wstring_view strValue, char* pBuffer, int nSize, int* pNeeded) {
    const TWipedText<char> strUtf8 = tdc::capi::ToUtf8(strValue);
    return CopyOut<char>(strUtf8.View(), pBuffer, nSize, pNeeded);
}

// The largest buffer a read of the object can be given: its size in bytes is an int.
constexpr std::size_t MAX_READ_CHARS = static_cast<std::size_t>(INT_MAX) / sizeof(wchar_t);

// A value read whole through one of the object's text reads, which cut a value to the buffer
// and do not tell its length: read again with twice the room while the value fills the buffer.
// fnRead(buffer, bytes) is false when the object wrote nothing. False as well for a value too
// long for any buffer the object can be given.
template <class TRead> bool ReadWhole(TRead&& fnRead, TWipedText<wchar_t>* pValue) {
    for (std::size_t nChars = 256;; nChars *= 2) {
        nChars = std::min(nChars, MAX_READ_CHARS);
        TWipedText<wchar_t> buffer(nChars - 1);
        if (!fnRead(buffer.Data(), static_cast<int>(nChars * sizeof(wchar_t)))) {
            return false;
        }
        const std::size_t nLength = std::wcslen(buffer.Data());
        if (nLength + 1 < nChars) {
            buffer.SetLength(nLength);
            *pValue = std::move(buffer);
            return true;
        }
        if (nChars == MAX_READ_CHARS) {
            return false;
        }
    }
}

// The oldest line of a line queue ("MobileInfo", "MobileModemLine"), taken only when it fits
// the caller's buffer: the object's own read would cut it and drop the rest.
template <class TChar>
int TakeLine(CSignedLock& lockQueue, std::deque<std::wstring>& queLines, std::size_t* pChars,
             TChar* pBuffer, int nSize, int* pNeeded) {
    CSignedLockObject lock(&lockQueue, 1);
    if (queLines.empty()) {
        ClearBuffer(pBuffer, nSize);
        if (pNeeded != nullptr) {
            *pNeeded = 1;
        }
        return TDC_E_REFUSED;
    }
    const int nResult = CopyToCaller(queLines.front(), pBuffer, nSize, pNeeded);
    if (nResult == TDC_OK) {
        if (pChars != nullptr) {
            *pChars -= queLines.front().size();
        }
        queLines.pop_front();
    }
    return nResult;
}

template <class TChar>
int GetPropertyOf(TdcConnection* pConn, const TChar* pszKey, TChar* pBuffer, int nSize,
                  int* pNeeded) {
    if (pConn == nullptr || pszKey == nullptr || !IsValidBuffer(pBuffer, nSize)) {
        ClearBuffer(pBuffer, nSize);
        return TDC_E_ARGUMENT;
    }
    ClearBuffer(pBuffer, nSize);
    return Guarded([&] {
        TTextIn key;
        if (!key.Take(pszKey)) {
            return TDC_E_ARGUMENT;
        }
        TTdConnection* pObject = pConn->pObject;
        if (key.View() == KEY_MOBILE_INFO) {
            return TakeLine(pObject->m_lockInfo, pObject->m_queInfo, nullptr, pBuffer, nSize,
                            pNeeded);
        }
        if (key.View() == KEY_MOBILE_MODEM_LINE) {
            return TakeLine(pObject->m_lockModemLines, pObject->m_queModemLines,
                            &pObject->m_nModemLineChars, pBuffer, nSize, pNeeded);
        }
        TWipedText<wchar_t> value;
        const bool bRead = ReadWhole(
            [&](wchar_t* pRead, int nBytes) {
                return pObject->GetProperty(key.CStr(), pRead, nBytes) == 0;
            },
            &value);
        if (!bRead) {
            if (pNeeded != nullptr) {
                *pNeeded = 1;
            }
            return TDC_E_REFUSED;
        }
        return CopyToCaller(value.View(), pBuffer, nSize, pNeeded);
    });
}

// An operation of the object that takes two texts, called with the caller's two texts in the
// object's form.
using TTwoTextCall = int (TTdConnection::*)(const wchar_t*, const wchar_t*);
template <class TChar>
int CallWithTwoTexts(TdcConnection* pConn, TTwoTextCall pfnCall, const TChar* pszFirst,
                     const TChar* pszSecond) {
    if (pConn == nullptr || pszFirst == nullptr || pszSecond == nullptr) {
        return TDC_E_ARGUMENT;
    }
    return Guarded([&] {
        TTextIn first;
        TTextIn second;
        if (!first.Take(pszFirst) || !second.Take(pszSecond)) {
            return TDC_E_ARGUMENT;
        }
        return (pConn->pObject->*pfnCall)(first.CStr(), second.CStr());
    });
}

template <class TChar> int SetPropertyIntOf(TdcConnection* pConn, const TChar* pszKey, int nValue) {
    if (pConn == nullptr || pszKey == nullptr) {
        return TDC_E_ARGUMENT;
    }
    return Guarded([&] {
        TTextIn key;
        if (!key.Take(pszKey)) {
            return TDC_E_ARGUMENT;
        }
        // The two line queues are no values of the bag: an int written there would sit in the
        // bag where no read looks. As text, "MobileInfo" takes it as a line and
        // "MobileModemLine" (the modem's alone) refuses it.
        if (key.View() == KEY_MOBILE_INFO || key.View() == KEY_MOBILE_MODEM_LINE) {
            const std::wstring strText = std::to_wstring(nValue);
            return pConn->pObject->SetProperty(key.CStr(), strText.c_str());
        }
        return pConn->pObject->SetPropertyInt(key.CStr(), nValue);
    });
}

template <class TChar>
int GetPropertyIntOf(TdcConnection* pConn, const TChar* pszKey, int* pValue) {
    if (pConn == nullptr || pszKey == nullptr || pValue == nullptr) {
        return TDC_E_ARGUMENT;
    }
    return Guarded([&] {
        TTextIn key;
        if (!key.Take(pszKey)) {
            return TDC_E_ARGUMENT;
        }
        const int nResult = pConn->pObject->GetPropertyInt(key.CStr(), pValue);
        return nResult == 0 ? TDC_OK : TDC_E_REFUSED;
    });
}

template <class TChar>
int GetNetworkPropertyIntOf(TdcConnection* pConn, int nNetwork, const TChar* pszKey, int* pValue) {
    if (pConn == nullptr || pszKey == nullptr || pValue == nullptr) {
        return TDC_E_ARGUMENT;
    }
    return Guarded([&] {
        TTextIn key;
        if (!key.Take(pszKey)) {
            return TDC_E_ARGUMENT;
        }
        pConn->pObject->GetPropertyInt(nNetwork, key.CStr(), pValue);
        return TDC_OK;
    });
}

template <class TChar>
int GetNetworkPropertyOf(TdcConnection* pConn, int nNetwork, const TChar* pszKey, TChar* pBuffer,
                         int nSize, int* pNeeded) {
    if (pConn == nullptr || pszKey == nullptr || !IsValidBuffer(pBuffer, nSize)) {
        ClearBuffer(pBuffer, nSize);
        return TDC_E_ARGUMENT;
    }
    return Guarded([&] {
        TTextIn key;
        if (!key.Take(pszKey)) {
            ClearBuffer(pBuffer, nSize);
            return TDC_E_ARGUMENT;
        }
        // U+FFFF never occurs in a text: still there after the read, the object wrote nothing
        // (a key or network it does not know), and neither does this function.
        TWipedText<wchar_t> value;
        const bool bRead = ReadWhole(
            [&](wchar_t* pRead, int nBytes) {
                pRead[0] = L'\xFFFF';
                pConn->pObject->GetProperty(nNetwork, key.CStr(), pRead, nBytes);
                return pRead[0] != L'\xFFFF';
            },
            &value);
        if (!bRead) {
            if (pNeeded != nullptr) {
                *pNeeded = 0;
            }
            return TDC_OK;
        }
        return CopyToCaller(value.View(), pBuffer, nSize, pNeeded);
    });
}

// Hands over three texts, all or none. pNeeded, when not null, must point to three ints, filled in
// the order to, from, text. Calling with null buffers and sizes 0 returns TDC_E_BUFFER and the
// three sizes, provided the message exists.
template <class TChar>
int GetSmsOf(TdcConnection* pConn, int nIndex, TChar* pTo, int nToSize, TChar* pFrom, int nFromSize,
             TChar* pText, int nTextSize, int* pNeeded) {
    TChar* const BUFFERS[3] = {pTo, pFrom, pText};
    const int SIZES[3] = {nToSize, nFromSize, nTextSize};
    bool bValid = pConn != nullptr;
    for (int i = 0; i < 3; ++i) {
        bValid = bValid && IsValidBuffer(BUFFERS[i], SIZES[i]);
        // Runs for every buffer even after one has proved invalid, so no usable buffer keeps old
        // content on an error; ClearBuffer itself skips null pointers and sizes below 1.
        ClearBuffer(BUFFERS[i], SIZES[i]);
    }
    if (!bValid) {
        return TDC_E_ARGUMENT;
    }
    return Guarded([&] {
        std::wstring strFields[3];
        if (pConn->pObject->GetSms(nIndex, &strFields[0], &strFields[1], &strFields[2]) != 0) {
            return TDC_E_REFUSED;
        }
        // All three are converted and measured before anything is copied. Otherwise a text that
        // does not fit could leave the caller with half a message.
        std::basic_string<TChar> strOut[3];
        bool bFits = true;
        for (int i = 0; i < 3; ++i) {
            strOut[i] = ToCaller<TChar>(strFields[i]);
            const int nNeeded = tdc::capi::NeededSize(strOut[i].size());
            if (pNeeded != nullptr) {
                pNeeded[i] = nNeeded;
            }
            // A needed size is at least 1, so a buffer of size 0 never fits, not even for an empty
            // text.
            bFits = bFits && SIZES[i] >= nNeeded;
        }
        if (!bFits) {
            return TDC_E_BUFFER;
        }
        for (int i = 0; i < 3; ++i) {
            // The sizes were checked above, so these copies cannot fail and their results are not
            // needed.
            CopyOut<TChar>(strOut[i], BUFFERS[i], SIZES[i], nullptr);
        }
        return TDC_OK;
    });
}

} // namespace

extern "C" {

// The text is compiled in and stays valid while the library is loaded; the caller must not free
// it.
TDCONNECT_API const char* TDC_CALL TdcVersion(void) {
    return TDCONNECT_VERSION;
}

TDCONNECT_API TdcConnection* TDC_CALL TdcCreate(void) {
    // Any allocation may fail, the handle's own (its sink) as well as the object's: no handle
    // then, and nothing of a half-made one stays behind.
    try {
        std::unique_ptr<TdcConnection> pConn(new TdcConnection);
        INormalConnection* pObject = CreateConnectInterFace();
        if (pObject == nullptr) {
            return nullptr;
        }
        // The factory builds a TTdConnection; the C layer reaches its line queues directly.
        pConn->pObject = static_cast<TTdConnection*>(pObject);
        return pConn.release();
    } catch (...) {
        return nullptr;
    }
}

TDCONNECT_API void TDC_CALL TdcRelease(TdcConnection* pConn) {
    if (pConn == nullptr) {
        return;
    }
    // The sink goes first: a running callback is waited for (unless this is it), and none
    // starts while the object is torn down.
    pConn->pObject->Unadvise(&pConn->sink);
    // Through a reference: the object is never null here, and the pointer cast's null test
    // gives GCC's sanitizer builds a "may be used uninitialized" warning of their own.
    static_cast<vorn::IObject&>(*pConn->pObject).Release();
    // Last, because the sink that Unadvise was given lies inside the handle.
    delete pConn;
}

TDCONNECT_API int TDC_CALL TdcSetCallback(TdcConnection* pConn, TdcNotifyFn pfnNotify,
                                          void* pContext) {
    if (pConn == nullptr) {
        return TDC_E_ARGUMENT;
    }
    // The sink stays advised once it is: unadvising it to change the callback would drop the
    // notifications queued for it, and advising it again takes only those posted later.
    if (pfnNotify != nullptr && !pConn->bAdvised) {
        if (Guarded([&] { return pConn->pObject->Advise(&pConn->sink); }) != 0) {
            return TDC_E_REFUSED;
        }
        pConn->bAdvised = true;
    }
    pConn->sink.SetCallback(pfnNotify, pContext);
    return TDC_OK;
}

// Only posts a request to the worker thread, as do TdcConnect, TdcDisconnect and TdcReleaseDevice.
// Their 0 means that the request was made, not that the device has opened or the state has
// changed.
TDCONNECT_API int TDC_CALL TdcOpenDevice(TdcConnection* pConn) {
    return pConn == nullptr ? TDC_E_ARGUMENT : pConn->pObject->OpenDevice();
}

TDCONNECT_API int TDC_CALL TdcConnect(TdcConnection* pConn) {
    return pConn == nullptr ? TDC_E_ARGUMENT : pConn->pObject->Connect();
}

TDCONNECT_API int TDC_CALL TdcDisconnect(TdcConnection* pConn) {
    return pConn == nullptr ? TDC_E_ARGUMENT : pConn->pObject->Disconnect();
}

TDCONNECT_API int TDC_CALL TdcReleaseDevice(TdcConnection* pConn) {
    return pConn == nullptr ? TDC_E_ARGUMENT : pConn->pObject->ReleaseDevice();
}

// Queues two requests in order: one clears the release flags on the worker, the next initialises
// the device. Swapped, the initialisation would meet flags still set.
TDCONNECT_API int TDC_CALL TdcResumeDevice(TdcConnection* pConn) {
    return pConn == nullptr ? TDC_E_ARGUMENT : pConn->pObject->ResumeDevice();
}

// A snapshot read on the calling thread; the worker may change the state right afterwards.
TDCONNECT_API int TDC_CALL TdcGetState(TdcConnection* pConn) {
    return pConn == nullptr ? TDC_E_ARGUMENT : pConn->pObject->GetState();
}

// Gives -1 outside the standby state. On a host thread the command is only queued, and the worker
// tests the state once more before sending it.
TDCONNECT_API int TDC_CALL TdcRadioOff(TdcConnection* pConn) {
    return pConn == nullptr ? TDC_E_ARGUMENT : pConn->pObject->RadioOff();
}

TDCONNECT_API int TDC_CALL TdcStartDiagnose(TdcConnection* pConn, int nNetwork) {
    return pConn == nullptr ? TDC_E_ARGUMENT : pConn->pObject->StartDiagnose(nNetwork);
}

TDCONNECT_API int TDC_CALL TdcQueueAtCommand(TdcConnection* pConn, const char* pszCommand) {
    if (pConn == nullptr || pszCommand == nullptr) {
        return TDC_E_ARGUMENT;
    }
    // The command goes on in its narrow form, without the conversion other texts get; Guarded is
    // still needed for what the object may throw.
    return Guarded([&] { return pConn->pObject->QueueAtCommand(pszCommand); });
}

TDCONNECT_API int TDC_CALL TdcOnModemLine(TdcConnection* pConn, const char* pszLine) {
    if (pConn == nullptr || pszLine == nullptr) {
        return TDC_E_ARGUMENT;
    }
    return Guarded([&] { return pConn->pObject->OnModemLine(pszLine); });
}

TDCONNECT_API int TDC_CALL TdcSendSms(TdcConnection* pConn, const char* pszNumbers,
                                      const char* pszText) {
    return CallWithTwoTexts(pConn, &TTdConnection::SendSms, pszNumbers, pszText);
}

TDCONNECT_API int TDC_CALL TdcSendSmsW(TdcConnection* pConn, const wchar_t* pszNumbers,
                                       const wchar_t* pszText) {
    return CallWithTwoTexts(pConn, &TTdConnection::SendSms, pszNumbers, pszText);
}

TDCONNECT_API int TDC_CALL TdcReadSms(TdcConnection* pConn, int nStorageIndex) {
    return pConn == nullptr ? TDC_E_ARGUMENT : pConn->pObject->ReadSms(nStorageIndex);
}

TDCONNECT_API int TDC_CALL TdcGetSms(TdcConnection* pConn, int nIndex, char* pTo, int nToSize,
                                     char* pFrom, int nFromSize, char* pText, int nTextSize,
                                     int* pNeeded) {
    return GetSmsOf(pConn, nIndex, pTo, nToSize, pFrom, nFromSize, pText, nTextSize, pNeeded);
}

TDCONNECT_API int TDC_CALL TdcGetSmsW(TdcConnection* pConn, int nIndex, wchar_t* pTo, int nToSize,
                                      wchar_t* pFrom, int nFromSize, wchar_t* pText, int nTextSize,
                                      int* pNeeded) {
    return GetSmsOf(pConn, nIndex, pTo, nToSize, pFrom, nFromSize, pText, nTextSize, pNeeded);
}

TDCONNECT_API int TDC_CALL TdcSetProperty(TdcConnection* pConn, const char* pszKey,
                                          const char* pszText) {
    return CallWithTwoTexts(pConn, &TTdConnection::SetProperty, pszKey, pszText);
}

TDCONNECT_API int TDC_CALL TdcSetPropertyW(TdcConnection* pConn, const wchar_t* pszKey,
                                           const wchar_t* pszText) {
    return CallWithTwoTexts(pConn, &TTdConnection::SetProperty, pszKey, pszText);
}

// Sizes count elements of the caller's type, terminator included. A single Chinese character of
// three UTF-8 bytes needs 4 here and 2 in the wide variant.
TDCONNECT_API int TDC_CALL TdcGetProperty(TdcConnection* pConn, const char* pszKey, char* pBuffer,
                                          int nSize, int* pNeeded) {
    return GetPropertyOf(pConn, pszKey, pBuffer, nSize, pNeeded);
}

TDCONNECT_API int TDC_CALL TdcGetPropertyW(TdcConnection* pConn, const wchar_t* pszKey,
                                           wchar_t* pBuffer, int nSize, int* pNeeded) {
    return GetPropertyOf(pConn, pszKey, pBuffer, nSize, pNeeded);
}

TDCONNECT_API int TDC_CALL TdcSetPropertyInt(TdcConnection* pConn, const char* pszKey, int nValue) {
    return SetPropertyIntOf(pConn, pszKey, nValue);
}

TDCONNECT_API int TDC_CALL TdcSetPropertyIntW(TdcConnection* pConn, const wchar_t* pszKey,
                                              int nValue) {
    return SetPropertyIntOf(pConn, pszKey, nValue);
}

TDCONNECT_API int TDC_CALL TdcGetPropertyInt(TdcConnection* pConn, const char* pszKey,
                                             int* pValue) {
    return GetPropertyIntOf(pConn, pszKey, pValue);
}

TDCONNECT_API int TDC_CALL TdcGetPropertyIntW(TdcConnection* pConn, const wchar_t* pszKey,
                                              int* pValue) {
    return GetPropertyIntOf(pConn, pszKey, pValue);
}

TDCONNECT_API int TDC_CALL TdcGetNetworkPropertyInt(TdcConnection* pConn, int nNetwork,
                                                    const char* pszKey, int* pValue) {
    return GetNetworkPropertyIntOf(pConn, nNetwork, pszKey, pValue);
}

TDCONNECT_API int TDC_CALL TdcGetNetworkProperty(TdcConnection* pConn, int nNetwork,
                                                 const char* pszKey, char* pBuffer, int nSize,
                                                 int* pNeeded) {
    return GetNetworkPropertyOf(pConn, nNetwork, pszKey, pBuffer, nSize, pNeeded);
}

TDCONNECT_API int TDC_CALL TdcGetNetworkPropertyW(TdcConnection* pConn, int nNetwork,
                                                  const wchar_t* pszKey, wchar_t* pBuffer,
                                                  int nSize, int* pNeeded) {
    return GetNetworkPropertyOf(pConn, nNetwork, pszKey, pBuffer, nSize, pNeeded);
}

} // extern "C"
