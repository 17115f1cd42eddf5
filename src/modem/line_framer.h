// The modem's byte stream cut into lines, by one rule for every reader of it.
//
// A CR, an LF or the pair CR LF ends a line (V.250 modems end their lines with S3, CR, and
// add S4, LF, to verbose answers only; a modem set to numeric answers sends "0" CR), and the
// pair gives one line end even when a read cuts it in two. A NUL byte is dropped where it stands:
// some modems pad their reports with NULs after a mode switch, and a NUL must neither cut a line
// nor make an empty one. A line is kept up to FRAMER_LINE_LIMIT bytes; the rest of it, up to its
// end, is dropped, so a device that sends without end cannot grow memory without bound (the kept
// part still ends as a line at its end).
//
// Two views of the same rule:
//   - FramerView::ReplyText, the command runner's reply texts: the CR that ends a text stays
//     in it, and every line end gives a text, so CR LF O K CR LF gives "\r" and "OK\r";
//   - FramerView::ModemLine, the parser's lines: every CR is dropped and an empty line is no
//     line, so the same bytes give the one line "OK".
//
// The framer is a plain value used by one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tdc::modem {

inline constexpr std::size_t FRAMER_LINE_LIMIT = 64 * 1024;

enum class FramerView {
    ReplyText, // the ending CR kept, every line end gives a text (also an empty one)
    ModemLine, // CR dropped, empty lines skipped
};

class CLineFramer {
public:
    explicit CLineFramer(FramerView eView) : m_eView(eView) {}

    // Takes one byte. True when it ended a line: Line() holds it until the next Push.
    bool Push(unsigned char byValue);
    // The line that the last Push ended.
    const std::string& Line() const { return m_strLine; }
    // The part of a line taken so far and not yet ended (a prompt "> " waits here).
    std::string_view Pending() const;
    // Forgets the unfinished line.
    void Reset();

private:
    FramerView m_eView;
    bool m_bLineDone = false;
    bool m_bAfterCr = false; // the last byte was a CR: an LF now ends nothing more
    std::string m_strLine;
};

} // namespace tdc::modem
