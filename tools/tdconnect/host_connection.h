// One connection object as the program drives it: the sink advised on it, the notifications
// taken on the main thread in order and printed, and waits for a condition with a deadline.
#pragma once

#include "host_sink.h"
#include "notifications.h"

#include <tdconnect/connection.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tdtool {

enum class EPrintNotices {
    All,        // every notification, one line each (data lines that only move the clock: 1/s)
    AllButData, // CN_DATA_CHANGED is shown by the caller (the live status line)
    None,       // nothing (JSON output)
};

// The notifications taken so far, numbered from 0 in order. Only the newest KEPT are held, so a
// program that runs for days (monitor, connect --persist) keeps its memory; a number that was
// let go reads as an empty notice (nMsg 0), which no search matches. Every reader of the
// program looks at the notices of its own command, a few at a time, long before they go.
class TNoticeLog {
public:
    static constexpr std::size_t KEPT = 16384;

    // How many were ever added: the number of the next one.
    std::size_t size() const { return m_nFirst + m_queNotices.size(); }
    const TNotice& operator[](std::size_t n) const;
    // Adds one, letting the oldest go beyond KEPT; the one added.
    const TNotice& Add(TNotice notice);

private:
    std::size_t m_nFirst = 0; // the number of m_queNotices.front()
    std::deque<TNotice> m_queNotices;
};

class THostConnection final : public IPropertyReader {
public:
    // Takes over the one reference of pConnection and advises the sink on it.
    THostConnection(INormalConnection* pConnection, std::FILE* pOut);
    THostConnection(const THostConnection&) = delete;
    THostConnection& operator=(const THostConnection&) = delete;
    // Unadvises the sink, then releases the object (its threads end before this returns).
    ~THostConnection();

    INormalConnection* operator->() const { return m_pConnection; }

    std::wstring Text(const wchar_t* pszKey) override;
    int Int(const wchar_t* pszKey) override;
    void SetText(const wchar_t* pszKey, const std::wstring& strValue);
    void SetInt(const wchar_t* pszKey, int nValue);
    int State() const { return m_pConnection->GetState(); }

    void SetPrintNotices(EPrintNotices mode) { m_printMode = mode; }
    // Notifications as one JSON object a line (NoticeAsJson) in place of text lines.
    void SetJsonLines(bool bJson) { m_bJson = bJson; }
    // Called for every notification after it was recorded and printed.
    void SetOnNotice(std::function<void(const TNotice&)> fnOnNotice) {
        m_fnOnNotice = std::move(fnOnNotice);
    }

    // Called for every notification before it is printed (the inbox).
    void SetInboxTap(std::function<void(const TNotice&)> fnTap) { m_fnInboxTap = std::move(fnTap); }
    // CN_MODEM_LINE is not printed (the lines are on for the inbox, not for the output).
    void SetHideModemLines(bool bHide) { m_bHideModemLines = bHide; }

    // Handles notifications as they come until fnDone holds (checked after each one and at
    // least every 100 ms), for at most nMs real milliseconds. False on the deadline, or at once
    // when the user pressed Ctrl-C.
    bool WaitUntil(int nMs, const std::function<bool()>& fnDone);
    // Handles whatever arrives for nMs.
    void Pump(int nMs);

    // The notifications so far, in order; Mark() is the position of the next one.
    const TNoticeLog& Notices() const { return m_notices; }
    std::size_t Mark() const { return m_notices.size(); }
    // The first notification nMsg at or after position nFrom that fnMatch accepts (any when
    // fnMatch is empty), or null.
    const TNotice* FindSince(std::size_t nFrom, int nMsg,
                             const std::function<bool(const TNotice&)>& fnMatch = {}) const;
    // True when a CN_MESSAGE_CHANGED at or after position nFrom read the status text.
    bool SawMessage(std::size_t nFrom, const wchar_t* pszText) const;

    // "[  1.23s] " since the program started.
    static std::string Stamp();
    // Seconds since the program started.
    static double Elapsed();

private:
    void Handle(TNotice notice);

    INormalConnection* m_pConnection;
    std::FILE* m_pOut;
    THostSink m_sink;
    EPrintNotices m_printMode = EPrintNotices::All;
    bool m_bJson = false;
    std::function<void(const TNotice&)> m_fnOnNotice;
    std::function<void(const TNotice&)> m_fnInboxTap;
    bool m_bHideModemLines = false;
    TNoticeLog m_notices;
    std::wstring m_strLastMessage;
    std::string m_strLastDataKey;
    std::chrono::steady_clock::time_point m_tLastDataLine;
};

} // namespace tdtool
