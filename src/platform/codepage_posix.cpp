#include "platform/codepage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <vector>

namespace tdc::platform {

namespace {

// The codeset of the current C locale; UTF-8 stands in for the plain ASCII of C/POSIX.
bool LocaleIsUtf8(std::string& strCodeset) {
    const char* pszCodeset = nl_langinfo(CODESET);
    strCodeset = pszCodeset != nullptr ? pszCodeset : "";
    return strCodeset.empty() || strCodeset == "UTF-8" || strCodeset == "utf8" ||
           strCodeset == "ANSI_X3.4-1968" || strCodeset == "ASCII" || strCodeset == "US-ASCII";
}

// Converts with iconv; an input byte that does not convert is replaced and skipped.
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

} // namespace

std::wstring AnsiToWide(std::string_view strAnsi) {
    std::string strCodeset;
    if (LocaleIsUtf8(strCodeset)) {
        return Utf8ToWide(strAnsi);
    }
    std::wstring strOut;
    if (!IconvConvert(strCodeset.c_str(), "WCHAR_T", strAnsi.data(), strAnsi.size(), strOut,
                      std::wstring(1, L'\xFFFD'))) {
        return Utf8ToWide(strAnsi);
    }
    return strOut;
}

std::string WideToAnsi(std::wstring_view strWide) {
    std::string strCodeset;
    if (LocaleIsUtf8(strCodeset)) {
        return WideToUtf8(strWide);
    }
    std::string strOut;
    if (!IconvConvert("WCHAR_T", strCodeset.c_str(), strWide.data(),
                      strWide.size() * sizeof(wchar_t), strOut, std::string("?"))) {
        return WideToUtf8(strWide);
    }
    return strOut;
}

} // namespace tdc::platform
