// The texts of the C interface on their way in and out: a host's UTF-8 taken only when it is
// valid, and every copy the interface makes of a value held in storage that is wiped before it is
// given back. A value may be the dial-up password or the SIM PIN, and the property bag keeps
// those in wiped storage of its own; a copy of the interface's left behind in freed heap would
// undo that.
#pragma once

#include "platform/wipe.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace tdc::capi {

// A text of a fixed length in heap storage of its own, wiped (all of it) when the text goes or
// is replaced. Made at its final length, so no growth leaves an unwiped block behind.
template <class TChar> class TWipedText {
public:
    TWipedText() = default;
    // nLength characters (zeros) and the terminator.
    explicit TWipedText(std::size_t nLength)
        : m_pText(new TChar[nLength + 1]()), m_nCapacity(nLength + 1), m_nLength(nLength) {}
    TWipedText(TWipedText&& other) noexcept { Take(other); }
    TWipedText& operator=(TWipedText&& other) noexcept {
        if (this != &other) {
            Wipe();
            Take(other);
        }
        return *this;
    }
    TWipedText(const TWipedText&) = delete;
    TWipedText& operator=(const TWipedText&) = delete;
    ~TWipedText() { Wipe(); }

    TChar* Data() { return m_pText.get(); }
    const TChar* CStr() const { return m_pText ? m_pText.get() : EMPTY; }
    std::size_t Capacity() const { return m_nCapacity; } // characters, the terminator included
    std::basic_string_view<TChar> View() const { return {CStr(), m_nLength}; }
    // Ends the text after nLength characters (at most its capacity less one).
    void SetLength(std::size_t nLength) {
        m_nLength = nLength;
        m_pText[nLength] = TChar(0);
    }

private:
    static constexpr TChar EMPTY[1] = {TChar(0)};

    void Take(TWipedText& other) {
        m_pText = std::move(other.m_pText);
        m_nCapacity = other.m_nCapacity;
        m_nLength = other.m_nLength;
        other.m_nCapacity = 0;
        other.m_nLength = 0;
    }
    void Wipe() {
        if (m_pText) {
            tdc::platform::WipeBytes(m_pText.get(), m_nCapacity * sizeof(TChar));
            m_pText.reset();
        }
        m_nCapacity = 0;
        m_nLength = 0;
    }

    std::unique_ptr<TChar[]> m_pText;
    std::size_t m_nCapacity = 0;
    std::size_t m_nLength = 0;
};

// A host's text as the object takes it: wide text as given, UTF-8 converted into wiped storage.
// Take is false when the text is not valid Unicode, as tdconnect/utf8.h's refusing conversions
// read it: UTF-8 with a byte that starts or continues no sequence, a sequence cut short, an
// overlong form, a surrogate or a value above U+10FFFF; wide text with a surrogate that has no
// partner (UTF-16) or a value that is no code point (UTF-32). Each such text would reach the
// object as U+FFFD, so that two different texts named one key.
class TTextIn {
public:
    bool Take(const char* pszUtf8);
    bool Take(const wchar_t* pszWide);
    const wchar_t* CStr() const { return m_pszText; }
    std::wstring_view View() const { return m_pszText; }

private:
    TWipedText<wchar_t> m_converted;
    const wchar_t* m_pszText = L"";
};

// Wide text as UTF-8 in wiped storage (a unit that is no code point becomes U+FFFD, as
// platform::WideToUtf8 writes it: both are tdconnect/utf8.h's replacing conversion).
TWipedText<char> ToUtf8(std::wstring_view strWide);

} // namespace tdc::capi
