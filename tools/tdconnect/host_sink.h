// The program's message sink. The component calls it from its delivery thread; it only queues
// the notification's numbers, and the program's main thread takes them in order and fetches
// what goes with each (THostConnection).
#pragma once

#include "notifications.h"

#include <tdconnect/vorn.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace tdtool {

class THostSink final : public vorn::IMsgDst {
public:
    THostSink() = default;
    THostSink(const THostSink&) = delete;
    THostSink& operator=(const THostSink&) = delete;
    ~THostSink() = default;

    // The program owns the sink; the counts only satisfy the interface.
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int QueryInterface(const wchar_t* pszName, vorn::IKnown** ppOut) override;

    int ProcessMsg(int nMsg, int wParam, int lParam) override;
    int LogAdvise(vorn::IMsgSrc*) override { return 0; }
    int UnlogAdvise(vorn::IMsgSrc*) override { return 0; }

    // Takes the oldest queued notification, waiting up to nMs; false when none came. Only its
    // numbers are set.
    bool Take(TNotice* pNotice, int nMs);

private:
    std::mutex m_mutex;
    std::condition_variable m_cvQueued;
    std::deque<TNotice> m_queNotices;
};

} // namespace tdtool
