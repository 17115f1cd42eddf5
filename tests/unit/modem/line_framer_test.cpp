// The line framer: one table of byte streams, each framed in both views.
#include "modem/line_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tdc::modem::CLineFramer;
using tdc::modem::FRAMER_LINE_LIMIT;
using tdc::modem::FramerView;
using namespace std::string_literals;

struct FramerCase {
    const char* pszName;
    std::string strBytes;
    // This view keeps CR and also delivers empty lines; only the LF and NULs are taken out.
    // "\r\nOK\r\n" therefore gives two texts, "\r" and "OK\r".
    std::vector<std::string> vecReplyTexts; // the command runner's view
    std::string strReplyPending;
    // This view drops CR wherever it stands and skips lines that are empty after that, so the same
    // bytes give the single line "OK".
    std::vector<std::string> vecModemLines; // the parser's view
    std::string strLinePending;
};

const std::vector<FramerCase>& Cases() {
    static const std::vector<FramerCase> cases = {
        {"FinalResultFramedByCrLf", "\r\nOK\r\n", {"\r", "OK\r"}, "", {"OK"}, ""},
        {"ChainedAnswersInOrder",
         "\r\n+CSQ:20,99\r\n\r\n+CREG: 1\r\n\r\nOK\r\n",
         {"\r", "+CSQ:20,99\r", "\r", "+CREG: 1\r", "\r", "OK\r"},
         "",
         {"+CSQ:20,99", "+CREG: 1", "OK"},
         ""},
        {"BareLfEndsALine", "OK\n", {"OK"}, "", {"OK"}, ""},
        {"EmptyLinesGiveNoModemLine", "\n\r\n\r\r\n", {"", "\r", "\r", "\r"}, "", {}, ""},
        // A modem that ends its lines with CR alone (S4 not sent), and one set to numeric
        // answers (ATV0): information text ends with CR LF, a result code with CR alone.
        {"CrAloneEndsALine",
         "^MODE:15,8\r^SYSINFO:2,3,0,15,1\r",
         {"^MODE:15,8\r", "^SYSINFO:2,3,0,15,1\r"},
         "",
         {"^MODE:15,8", "^SYSINFO:2,3,0,15,1"},
         ""},
        {"NumericAnswers",
         "+CSQ: 20,99\r\n0\r4\r^MODE:15,8\r\n",
         {"+CSQ: 20,99\r", "0\r", "4\r", "^MODE:15,8\r"},
         "",
         {"+CSQ: 20,99", "0", "4", "^MODE:15,8"},
         ""},
        {"LfCrIsTwoLineEnds", "OK\n\rERROR\n", {"OK", "\r", "ERROR"}, "", {"OK", "ERROR"}, ""},
        {"PromptWithoutLfStaysPending", "\r\n> ", {"\r"}, "> ", {}, "> "},
        {"NulDoesNotCutALine",
         "+CSQ: 1\0"
         "2,99\r\n"s,
         {"+CSQ: 12,99\r"},
         "",
         {"+CSQ: 12,99"},
         ""},
        {"NulLedLineKeepsItsText",
         "\0\0"
         "0891683108\r\n"s,
         {"0891683108\r"},
         "",
         {"0891683108"},
         ""},
        {"LineOfNulsIsNoModemLine",
         "\0\0\r\n+CSQ: 12,99\r\n"s,
         {"\r", "+CSQ: 12,99\r"},
         "",
         {"+CSQ: 12,99"},
         ""},
        {"HighBytesAreKept", "\x80\xA4\xFF\r\n", {"\x80\xA4\xFF\r"}, "", {"\x80\xA4\xFF"}, ""},
        {"CtrlZAndEscapeAreText", "\x1A\x1B\n", {"\x1A\x1B"}, "", {"\x1A\x1B"}, ""},
    };
    return cases;
}

struct Framed {
    std::vector<std::string> vecLines;
    std::string strPending;
};

// Runs a stream through a fresh framer byte by byte, so no state passes from one view or row to
// the next.
Framed Frame(FramerView eView, const std::string& strBytes) {
    CLineFramer framer(eView);
    Framed result;
    for (char ch : strBytes) {
        // The cast keeps bytes from 0x80 up positive where char is signed. Line is read at once
        // after a true result, because the next Push starts a new line.
        if (framer.Push(static_cast<unsigned char>(ch))) {
            result.vecLines.push_back(framer.Line());
        }
    }
    // Copied into a string of its own, since the framer is gone when the function returns.
    result.strPending = std::string(framer.Pending());
    return result;
}

TEST(LineFramerTest, TableOfStreamsInBothViews) {
    for (const FramerCase& row : Cases()) {
        // Adds the row's name to failure messages, which otherwise would not tell which stream
        // went wrong.
        SCOPED_TRACE(row.pszName);
        const Framed reply = Frame(FramerView::ReplyText, row.strBytes);
        EXPECT_EQ(reply.vecLines, row.vecReplyTexts);
        EXPECT_EQ(reply.strPending, row.strReplyPending);
        const Framed lines = Frame(FramerView::ModemLine, row.strBytes);
        EXPECT_EQ(lines.vecLines, row.vecModemLines);
        EXPECT_EQ(lines.strPending, row.strLinePending);
    }
}

// The cap: the first FRAMER_LINE_LIMIT bytes of an endless line end as a line at its LF, the
// rest up to the LF is gone, and the next line is whole.
TEST(LineFramerTest, OverlongLineIsCutAtTheLimitAndTheNextLineIsClean) {
    for (FramerView eView : {FramerView::ReplyText, FramerView::ModemLine}) {
        const std::string strHead(FRAMER_LINE_LIMIT, 'A');
        // Four times the limit before the first LF: the A's fill the line exactly, so a single B
        // in the result would mean the cut came too late.
        const Framed framed =
            Frame(eView, strHead + std::string(3 * FRAMER_LINE_LIMIT, 'B') + "\nOK\n");
        // Stops the test on a wrong count, because the checks below index into the vector.
        ASSERT_EQ(framed.vecLines.size(), 2u);
        EXPECT_EQ(framed.vecLines[0], strHead);
        EXPECT_EQ(framed.vecLines[1], "OK");
        EXPECT_EQ(framed.strPending, "");
    }
}

TEST(LineFramerTest, PendingHoldsAtMostTheLimitAndNulsDoNotCount) {
    CLineFramer framer(FramerView::ModemLine);
    for (std::size_t n = 0; n < FRAMER_LINE_LIMIT - 1; ++n) {
        framer.Push('A');
    }
    framer.Push('\0');
    framer.Push('Z'); // the last byte that fits
    framer.Push('Y');
    EXPECT_EQ(framer.Pending().size(), FRAMER_LINE_LIMIT);
    EXPECT_EQ(framer.Pending().back(), 'Z');
}

// A line stays readable until the next byte, which starts the next line; the LF of a CR LF
// that comes later (another read) ends no second line; Reset forgets a partial line.
TEST(LineFramerTest, LineLastsUntilTheNextByteAndResetForgetsAPartialLine) {
    for (FramerView eView : {FramerView::ReplyText, FramerView::ModemLine}) {
        CLineFramer framer(eView);
        EXPECT_FALSE(framer.Push('O'));
        EXPECT_FALSE(framer.Push('K'));
        EXPECT_EQ(framer.Pending(), "OK");
        ASSERT_TRUE(framer.Push('\r'));
        EXPECT_EQ(framer.Line(), eView == FramerView::ReplyText ? "OK\r" : "OK");
        EXPECT_EQ(framer.Pending(), "");
        EXPECT_FALSE(framer.Push('\n'));
        EXPECT_EQ(framer.Pending(), "");
        // A second LF is an empty line: a text of its own for the runner, none for the parser.
        EXPECT_EQ(framer.Push('\n'), eView == FramerView::ReplyText);
    }
    CLineFramer framer(FramerView::ReplyText);
    EXPECT_FALSE(framer.Push('X'));
    EXPECT_EQ(framer.Pending(), "X");
    framer.Reset();
    EXPECT_EQ(framer.Pending(), "");
    ASSERT_TRUE(framer.Push('\n'));
    EXPECT_EQ(framer.Line(), "");
}

} // namespace
