#include "platform/codepage.h"

#include "platform/thread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <memory>
#include <vector>

namespace tdc::platform {

namespace {

// What the conversions need to know of a code set, learnt once per code set: asking the locale
// for its name costs little, but comparing the name with the UTF-8 names and trying ASCII
// through iconv for every conversion cost more than the conversion of a trace.
struct TCodeSet {
    std::string strName;
    // C/POSIX (plain ASCII) and UTF-8 locales convert as UTF-8, without iconv.
    bool bUtf8 = false;
    // iconv gives the 128 ASCII characters back as they are, both ways.
    bool bAsciiKept = false;
};

bool IsUtf8Name(const std::string& strCodeSet) {
    return strCodeSet.empty() || strCodeSet == "UTF-8" || strCodeSet == "utf8" ||
           strCodeSet == "ANSI_X3.4-1968" || strCodeSet == "ASCII" || strCodeSet == "US-ASCII";
}

// Converts with iconv; an input byte that does not convert is replaced and skipped. False when
// iconv cannot convert between the two at all.
template <typename In, typename Out>
bool IconvConvert(const char* pszFrom, const char* pszTo, const In* pIn, std::size_t nInBytes,
                  Out& strOut, const Out& strReplacement) {
    iconv_t cd = iconv_open(pszTo, pszFrom);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    auto* pSrc = const_cast<char*>(reinterpret_cast<const char*>(pIn));
    std::size_t nLeft = nInBytes;
    std::vector<char> buffer(nInBytes * 4 + 16);
    while (nLeft > 0) {
        char* pDst = buffer.data();
        std::size_t nRoom = buffer.size();
        const std::size_t nResult = iconv(cd, &pSrc, &nLeft, &pDst, &nRoom);
        const std::size_t nProduced = buffer.size() - nRoom;
        strOut.append(reinterpret_cast<const typename Out::value_type*>(buffer.data()),
                      nProduced / sizeof(typename Out::value_type));
        if (nResult == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // EILSEQ or EINVAL: replace one input unit and go on.
            strOut += strReplacement;
            const std::size_t nSkip = sizeof(In) < nLeft ? sizeof(In) : nLeft;
            pSrc += nSkip;
            nLeft -= nSkip;
        }
    }
    iconv_close(cd);
    return true;
}

// The conversions of a code set by its name, as they are done without the shortcuts.
std::wstring PlainAnsiToWide(const std::string& strCodeSet, std::string_view strAnsi) {
    if (IsUtf8Name(strCodeSet)) {
        return Utf8ToWide(strAnsi);
    }
    std::wstring strOut;
    if (!IconvConvert(strCodeSet.c_str(), "WCHAR_T", strAnsi.data(), strAnsi.size(), strOut,
                      std::wstring(1, L'\xFFFD'))) {
        return Utf8ToWide(strAnsi);
    }
    return strOut;
}

std::string PlainWideToAnsi(const std::string& strCodeSet, std::wstring_view strWide) {
    if (IsUtf8Name(strCodeSet)) {
        return WideToUtf8(strWide);
    }
    std::string strOut;
    if (!IconvConvert("WCHAR_T", strCodeSet.c_str(), strWide.data(),
                      strWide.size() * sizeof(wchar_t), strOut, std::string("?"))) {
        return WideToUtf8(strWide);
    }
    return strOut;
}

// True when iconv converts the 128 ASCII characters of the code set to themselves and back.
// Converting the whole text is the same as converting its characters one by one in the code
// sets a locale can have (they keep no shift state over ASCII), so every ASCII text then
// converts to itself. When iconv does not know the code set, nothing is promised: each
// conversion tries iconv again, as it always did.
bool KeepsAscii(const std::string& strCodeSet) {
    std::string strAscii(128, '\0');
    std::wstring strWideAscii(128, L'\0');
    for (std::size_t i = 0; i < 128; ++i) {
        strAscii[i] = static_cast<char>(i);
        strWideAscii[i] = static_cast<wchar_t>(i);
    }
    std::wstring strWide;
    std::string strNarrow;
    return IconvConvert(strCodeSet.c_str(), "WCHAR_T", strAscii.data(), strAscii.size(), strWide,
                        std::wstring(1, L'\xFFFD')) &&
           IconvConvert("WCHAR_T", strCodeSet.c_str(), strWideAscii.data(),
                        strWideAscii.size() * sizeof(wchar_t), strNarrow, std::string("?")) &&
           strWide == strWideAscii && strNarrow == strAscii;
}

// Every code set met so far, kept for the life of the process (a program meets one or two).
struct TCodeSets {
    Mutex mutex;
    std::vector<std::unique_ptr<const TCodeSet>> vecAll;
};

const TCodeSet& CodeSetNamed(const char* pszName) {
    // Never destroyed: a thread may still convert while the process exits.
    static TCodeSets* pCodeSets = new TCodeSets();
    MutexLock lock(pCodeSets->mutex);
    for (const auto& pCodeSet : pCodeSets->vecAll) {
        if (pCodeSet->strName == pszName) {
            return *pCodeSet;
        }
    }
    auto pNew = std::make_unique<TCodeSet>();
    pNew->strName = pszName;
    pNew->bUtf8 = IsUtf8Name(pNew->strName);
    pNew->bAsciiKept = pNew->bUtf8 || KeepsAscii(pNew->strName);
    pCodeSets->vecAll.push_back(std::move(pNew));
    return *pCodeSets->vecAll.back();
}

// The code set of the calling thread's locale. Each thread remembers the last one it saw and
// compares its name only, so a change of locale is followed at the next conversion.
const TCodeSet& CurrentCodeSet() {
    const char* pszName = nl_langinfo(CODESET);
    if (pszName == nullptr) {
        pszName = "";
    }
    TDC_THREAD_LOCAL const TCodeSet* t_pLast = nullptr;
    if (t_pLast == nullptr || std::strcmp(t_pLast->strName.c_str(), pszName) != 0) {
        t_pLast = &CodeSetNamed(pszName);
    }
    return *t_pLast;
}

// The shortcuts, then the plain conversion: a UTF-8 code set converts exactly without iconv,
// and ASCII text is copied where the code set keeps it.
template <typename To, typename From>
To ConvertIn(const TCodeSet& codeSet, From strText, To (*pfnUtf8)(From),
             To (*pfnPlain)(const std::string&, From)) {
    if (codeSet.bUtf8) {
        return pfnUtf8(strText);
    }
    if (codeSet.bAsciiKept && IsAscii(strText)) {
        return To(strText.begin(), strText.end());
    }
    return pfnPlain(codeSet.strName, strText);
}

std::wstring AnsiToWideIn(const TCodeSet& codeSet, std::string_view strAnsi) {
    return ConvertIn<std::wstring, std::string_view>(codeSet, strAnsi, Utf8ToWide, PlainAnsiToWide);
}

std::string WideToAnsiIn(const TCodeSet& codeSet, std::wstring_view strWide) {
    return ConvertIn<std::string, std::wstring_view>(codeSet, strWide, WideToUtf8, PlainWideToAnsi);
}

} // namespace

std::wstring AnsiToWide(std::string_view strAnsi) {
    return AnsiToWideIn(CurrentCodeSet(), strAnsi);
}

std::string WideToAnsi(std::wstring_view strWide) {
    return WideToAnsiIn(CurrentCodeSet(), strWide);
}

std::size_t WideToAnsiInto(std::wstring_view strWide, char* pBuffer, std::size_t nCapacity) {
    const TCodeSet& codeSet = CurrentCodeSet();
    if (codeSet.bUtf8) {
        return WideToUtf8Into(strWide, pBuffer, nCapacity);
    }
    if (codeSet.bAsciiKept && IsAscii(strWide)) {
        if (strWide.size() > nCapacity) {
            return NOT_CONVERTED;
        }
        std::copy(strWide.begin(), strWide.end(), pBuffer);
        return strWide.size();
    }
    const std::string strAnsi = PlainWideToAnsi(codeSet.strName, strWide);
    if (strAnsi.size() > nCapacity) {
        return NOT_CONVERTED;
    }
    std::memcpy(pBuffer, strAnsi.data(), strAnsi.size());
    return strAnsi.size();
}

std::wstring CodeSetAnsiToWide(const char* pszCodeSet, std::string_view strAnsi, bool bShortcuts) {
    return bShortcuts ? AnsiToWideIn(CodeSetNamed(pszCodeSet), strAnsi)
                      : PlainAnsiToWide(pszCodeSet, strAnsi);
}

std::string CodeSetWideToAnsi(const char* pszCodeSet, std::wstring_view strWide, bool bShortcuts) {
    return bShortcuts ? WideToAnsiIn(CodeSetNamed(pszCodeSet), strWide)
                      : PlainWideToAnsi(pszCodeSet, strWide);
}

} // namespace tdc::platform
