// UTF-8, UTF-16 and UTF-32 text converted exactly, the same on every platform and compiler:
// inline functions over the standard library, no system header, nothing to link. The component
// and its host program convert with it; a host may use it for the texts it hands the component
// and reads back (wide text is UTF-16 where wchar_t has 16 bits, as on Windows, and UTF-32 where
// it has 32, as on Linux).
//
// The form of a text is told by the size of its character type: one byte UTF-8 (char, char8_t),
// two UTF-16 (char16_t; wchar_t on Windows), four UTF-32 (char32_t; wchar_t on Linux).
//
// What is no Unicode text: in UTF-8 a byte that starts or continues no sequence, a sequence cut
// short, an overlong form, an encoded surrogate (U+D800-U+DFFF) and a value above U+10FFFF; in
// UTF-16 a surrogate without its partner; in UTF-32 a surrogate and a value above U+10FFFF (a
// negative wchar_t included). Each conversion is told what to do with it:
//   OnInvalid::Replace  U+FFFD in its place: one for each UTF-8 byte where no valid sequence
//                       starts (reading starts again at the next byte, so a cut sequence of two
//                       bytes gives two), one for each unpaired surrogate or value that is no
//                       code point. The conversion always succeeds.
//   OnInvalid::Refuse   the whole text is refused (false, or NOT_CONVERTED).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace tdc::utf8 {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;
// What a reader of one code point gives where none starts.
inline constexpr char32_t NO_CODE_POINT = 0xFFFFFFFF;
// What TranscodeInto gives for a text it refuses.
inline constexpr std::size_t NOT_CONVERTED = static_cast<std::size_t>(-1);

enum class OnInvalid { Replace, Refuse };

constexpr bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
constexpr bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}
// A Unicode scalar value: what every form can carry.
constexpr bool IsScalarValue(char32_t c) {
    return c <= 0x10FFFF && !IsSurrogate(c);
}

namespace detail {

template <class TChar> constexpr void CheckForm() {
    static_assert(sizeof(TChar) == 1 || sizeof(TChar) == 2 || sizeof(TChar) == 4,
                  "a text is UTF-8, UTF-16 or UTF-32 by the size of its character type");
}

// The unit as a number: wchar_t is signed on Linux, char on most platforms.
template <class TChar> constexpr char32_t UnitValue(TChar u) {
    return static_cast<char32_t>(static_cast<std::make_unsigned_t<TChar>>(u));
}

// The most units of TTo that one unit of TFrom can give: a byte of UTF-8 that is replaced
// takes three bytes, a UTF-32 value above U+FFFF four bytes or two UTF-16 units.
template <class TTo, class TFrom> constexpr std::size_t MostUnits() {
    if constexpr (sizeof(TTo) == 1) {
        return sizeof(TFrom) == 4 ? 4 : 3;
    } else if constexpr (sizeof(TTo) == 2) {
        return sizeof(TFrom) == 4 ? 2 : 1;
    } else {
        return 1;
    }
}

} // namespace detail

// ---- one code point

// The code point whose shortest form (RFC 3629) starts at p[i] of n bytes, i moved past it; or
// NO_CODE_POINT where none starts there, i moved one byte on.
template <class TChar> constexpr char32_t ReadUtf8(const TChar* p, std::size_t n, std::size_t& i) {
    const char32_t b = detail::UnitValue(p[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    std::size_t nMore = 0;
    char32_t c = 0;
    // The range of the second byte: narrower than a continuation's after the lead bytes whose
    // widest forms would be overlong (E0, F0), a surrogate (ED) or above U+10FFFF (F4).
    char32_t nLow = 0x80;
    char32_t nHigh = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        nMore = 1;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        nMore = 2;
        c = b & 0x0F;
        nLow = b == 0xE0 ? 0xA0 : 0x80;
        nHigh = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        nMore = 3;
        c = b & 0x07;
        nLow = b == 0xF0 ? 0x90 : 0x80;
        nHigh = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        // A continuation byte, C0 and C1 (overlong whatever follows), F5 to FF.
        ++i;
        return NO_CODE_POINT;
    }
    if (n - i <= nMore) {
        ++i;
        return NO_CODE_POINT;
    }
    for (std::size_t k = 1; k <= nMore; ++k) {
        const char32_t bk = detail::UnitValue(p[i + k]);
        if (bk < nLow || bk > nHigh) {
            ++i;
            return NO_CODE_POINT;
        }
        c = (c << 6) | (bk & 0x3F);
        nLow = 0x80;
        nHigh = 0xBF;
    }
    i += nMore + 1;
    return c;
}

// The code point that starts at unit i of n UTF-16 units, unitAt(k) giving unit k, i moved past
// it; or NO_CODE_POINT for a surrogate without its partner, i moved past that one unit (its
// neighbour is read on its own).
template <class TUnitAt>
constexpr char32_t ReadUtf16(TUnitAt unitAt, std::size_t n, std::size_t& i) {
    const char32_t c = static_cast<char32_t>(unitAt(i++));
    if (!IsSurrogate(c)) {
        return c;
    }
    if (IsHighSurrogate(c) && i < n) {
        const char32_t d = static_cast<char32_t>(unitAt(i));
        if (IsLowSurrogate(d)) {
            ++i;
            return 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        }
    }
    return NO_CODE_POINT;
}

// The code point at p[i] of n units in the form of TChar, i moved past it; NO_CODE_POINT where
// none is, i moved past what is read again no more (one byte, one unit).
template <class TChar>
constexpr char32_t ReadCodePoint(const TChar* p, std::size_t n, std::size_t& i) {
    detail::CheckForm<TChar>();
    if constexpr (sizeof(TChar) == 1) {
        return ReadUtf8(p, n, i);
    } else if constexpr (sizeof(TChar) == 2) {
        return ReadUtf16([p](std::size_t k) { return detail::UnitValue(p[k]); }, n, i);
    } else {
        const char32_t c = detail::UnitValue(p[i++]);
        return IsScalarValue(c) ? c : NO_CODE_POINT;
    }
}

// The units a scalar value takes in the form of TChar.
template <class TChar> constexpr std::size_t EncodedLength(char32_t c) {
    detail::CheckForm<TChar>();
    if constexpr (sizeof(TChar) == 1) {
        return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    } else if constexpr (sizeof(TChar) == 2) {
        return c < 0x10000 ? 1 : 2;
    } else {
        return 1;
    }
}

// Writes a scalar value in the form of TChar to out (a pointer or an output iterator); returns
// out moved past it. Anything but a scalar value is the caller's to replace first.
template <class TChar, class TOut> constexpr TOut WriteCodePoint(char32_t c, TOut out) {
    detail::CheckForm<TChar>();
    if constexpr (sizeof(TChar) == 1) {
        if (c < 0x80) {
            *out++ = static_cast<TChar>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<TChar>(0xC0 | (c >> 6));
            *out++ = static_cast<TChar>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out++ = static_cast<TChar>(0xE0 | (c >> 12));
            *out++ = static_cast<TChar>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<TChar>(0x80 | (c & 0x3F));
        } else {
            *out++ = static_cast<TChar>(0xF0 | (c >> 18));
            *out++ = static_cast<TChar>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<TChar>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<TChar>(0x80 | (c & 0x3F));
        }
    } else if constexpr (sizeof(TChar) == 2) {
        if (c >= 0x10000) {
            c -= 0x10000;
            *out++ = static_cast<TChar>(0xD800 + (c >> 10));
            *out++ = static_cast<TChar>(0xDC00 + (c & 0x3FF));
        } else {
            *out++ = static_cast<TChar>(c);
        }
    } else {
        *out++ = static_cast<TChar>(c);
    }
    return out;
}

// ---- whole texts (string views: std::string_view, std::u16string_view, std::wstring_view, ...)

// Gives each code point of the text to put(char32_t), in order. False when the text is refused;
// put has then been given the code points before the place refused.
template <class TChar, class TPut>
constexpr bool ForEachCodePoint(std::basic_string_view<TChar> strText, OnInvalid eInvalid,
                                TPut&& put) {
    const TChar* p = strText.data();
    const std::size_t n = strText.size();
    for (std::size_t i = 0; i < n;) {
        char32_t c = ReadCodePoint(p, n, i);
        if (c == NO_CODE_POINT) {
            if (eInvalid == OnInvalid::Refuse) {
                return false;
            }
            c = REPLACEMENT_CHARACTER;
        }
        put(c);
    }
    return true;
}

// True when the text is Unicode text throughout.
template <class TChar> constexpr bool IsValid(std::basic_string_view<TChar> strText) {
    return ForEachCodePoint(strText, OnInvalid::Refuse, [](char32_t) {});
}

namespace detail {

// Where TranscodeUnits writes: into room known to be enough, into at most nCapacity units, or
// nowhere (it only counts).
enum class Room { Enough, Bounded, None };

// The conversion of a whole text to pOut; the units it takes, or NOT_CONVERTED. ASCII is the
// same unit in every form and is copied as it is, so that modem lines and traces, nearly all
// ASCII, never reach the readers and writers of code points.
template <Room ROOM, class TTo, class TFrom>
constexpr std::size_t TranscodeUnits(std::basic_string_view<TFrom> strText, TTo* pOut,
                                     std::size_t nCapacity, OnInvalid eInvalid) {
    const TFrom* p = strText.data();
    const std::size_t n = strText.size();
    std::size_t nUsed = 0;
    // The buffer is full before unit i: what is left is only counted.
    auto countRest = [&](std::size_t i, std::size_t nMore) {
        const std::size_t nRest =
            TranscodeUnits<Room::None, TTo>(strText.substr(i), pOut, 0, eInvalid);
        return nRest == NOT_CONVERTED ? NOT_CONVERTED : nUsed + nMore + nRest;
    };
    for (std::size_t i = 0; i < n;) {
        char32_t c = UnitValue(p[i]);
        if (c < 0x80) {
            // A run of ASCII in a loop of its own.
            do {
                if constexpr (ROOM == Room::Bounded) {
                    if (nUsed == nCapacity) {
                        return countRest(i, 0);
                    }
                }
                if constexpr (ROOM != Room::None) {
                    pOut[nUsed] = static_cast<TTo>(c);
                }
                ++nUsed;
                ++i;
            } while (i < n && (c = UnitValue(p[i])) < 0x80);
            continue;
        }
        c = ReadCodePoint(p, n, i);
        if (c == NO_CODE_POINT) {
            if (eInvalid == OnInvalid::Refuse) {
                return NOT_CONVERTED;
            }
            c = REPLACEMENT_CHARACTER;
        }
        const std::size_t nUnits = EncodedLength<TTo>(c);
        if constexpr (ROOM == Room::Bounded) {
            if (nUnits > nCapacity - nUsed) {
                return countRest(i, nUnits);
            }
        }
        if constexpr (ROOM != Room::None) {
            WriteCodePoint<TTo>(c, pOut + nUsed);
        }
        nUsed += nUnits;
    }
    return nUsed;
}

} // namespace detail

// The text in the form of TTo into pBuffer, at most nCapacity units (no terminator is added).
// Returns the units the whole text takes: a count above nCapacity says the buffer was too
// small (what it holds is then of no use; a null buffer with no capacity asks for the count),
// NOT_CONVERTED that the text was refused.
template <class TTo, class TFrom>
constexpr std::size_t TranscodeInto(std::basic_string_view<TFrom> strText, TTo* pBuffer,
                                    std::size_t nCapacity, OnInvalid eInvalid) {
    return detail::TranscodeUnits<detail::Room::Bounded>(strText, pBuffer, nCapacity, eInvalid);
}

namespace detail {

// The whole text in the form of TTo; *pbWhole false, the text empty, when it is refused.
template <class TTo, class TFrom>
std::basic_string<TTo> Transcoded(std::basic_string_view<TFrom> strText, OnInvalid eInvalid,
                                  bool* pbWhole) {
    // One pass into room for the longest result, cut to what was written.
    const std::size_t nRoom = strText.size() * MostUnits<TTo, TFrom>();
    std::basic_string<TTo> strOut(nRoom, TTo());
    const std::size_t nUsed = TranscodeUnits<Room::Enough>(strText, strOut.data(), nRoom, eInvalid);
    *pbWhole = nUsed != NOT_CONVERTED;
    strOut.resize(*pbWhole ? nUsed : 0);
    return strOut;
}

} // namespace detail

// The text in the form of TTo in *pOut (its content replaced). False, *pOut empty, when the
// text is refused.
template <class TTo, class TFrom>
bool Transcode(std::basic_string_view<TFrom> strText, std::basic_string<TTo>* pOut,
               OnInvalid eInvalid) {
    bool bWhole = false;
    *pOut = detail::Transcoded<TTo>(strText, eInvalid, &bWhole);
    return bWhole;
}

// The text in the form of TTo, what is no Unicode text replaced (OnInvalid::Replace).
template <class TTo, class TFrom>
std::basic_string<TTo> Replaced(std::basic_string_view<TFrom> strText) {
    bool bWhole = false;
    return detail::Transcoded<TTo>(strText, OnInvalid::Replace, &bWhole);
}

// ---- wide text (wchar_t), UTF-8 and UTF-16

inline bool Utf8ToWide(std::string_view strUtf8, std::wstring* pOut, OnInvalid eInvalid) {
    return Transcode(strUtf8, pOut, eInvalid);
}
inline bool WideToUtf8(std::wstring_view strWide, std::string* pOut, OnInvalid eInvalid) {
    return Transcode(strWide, pOut, eInvalid);
}
// The replacing forms (in UTF-16 a character above U+FFFF is a surrogate pair).
inline std::wstring Utf8ToWide(std::string_view strUtf8) {
    return Replaced<wchar_t>(strUtf8);
}
inline std::string WideToUtf8(std::wstring_view strWide) {
    return Replaced<char>(strWide);
}
inline std::u16string WideToUtf16(std::wstring_view strWide) {
    return Replaced<char16_t>(strWide);
}
inline std::wstring Utf16ToWide(std::u16string_view strUtf16) {
    return Replaced<wchar_t>(strUtf16);
}

} // namespace tdc::utf8
