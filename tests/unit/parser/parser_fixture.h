// The parser's tests: a real connection object with no port open, a recording sink advised, the
// lines fed straight to ProcessModemString, and the log and traces captured.
#pragma once

#include "connection/td_connection.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parsertest {

using tdctest::Notification;

// Posted by the test after the lines under test: sinks get notifications in posting order, so
// once the marker has arrived everything the parser posted before it has arrived too.
inline constexpr int MARKER = 0x7FFF01;

class TParserFixture : public ::testing::Test {
protected:
    void SetUp() override { m_conn.Advise(&m_sink); }
    void TearDown() override { m_conn.Unadvise(&m_sink); }

    void Feed(const std::vector<std::string>& vecLines) {
        for (const std::string& strLine : vecLines) {
            m_conn.ProcessModemString(strLine.c_str());
        }
    }
    // Every notification posted up to now, the marker excluded; the sink starts afresh.
    std::vector<Notification> Posted() {
        m_conn.PostMsg(MARKER, 0, 0);
        EXPECT_TRUE(m_sink.WaitFor(MARKER));
        std::vector<Notification> vecPosted;
        for (const Notification& note : m_sink.All()) {
            if (note.nMsg == MARKER) {
                break;
            }
            vecPosted.push_back(note);
        }
        m_sink.Clear();
        return vecPosted;
    }
    std::wstring Text(const wchar_t* pszKey) {
        wchar_t szBuffer[256] = L"(preset, not written)";
        m_conn.GetProperty(pszKey, szBuffer, sizeof szBuffer);
        return szBuffer;
    }
    int Int(const wchar_t* pszKey) {
        int nValue = -12345;
        m_conn.GetPropertyInt(pszKey, &nValue);
        return nValue;
    }

    // Before the connection, so that they see all it writes, and gone after it.
    tdctest::ScopedLog m_log;
    tdctest::TraceCapture m_traces;
    TTdConnection m_conn;
    tdctest::RecordingSink m_sink;
};

} // namespace parsertest
