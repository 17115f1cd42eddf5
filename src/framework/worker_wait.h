// A worker thread that waits for another thread lets the bounded posts to its own queue
// through for the time of the wait.
//
// The delivery thread of a message source may be waiting for room in a worker's queue (the
// serial port's line assembly posts each modem line with PostThreadMessageWait) while that
// worker waits for the same delivery thread: Unadvise waits for a call into the sink, a source
// being stopped joins its delivery thread. Without this, neither would move. On any thread
// other than a worker the scope does nothing.
#pragma once

namespace vorn {

struct TMessageThreadImpl;

class TWorkerWaitScope {
public:
    TWorkerWaitScope();
    ~TWorkerWaitScope();
    TWorkerWaitScope(const TWorkerWaitScope&) = delete;
    TWorkerWaitScope& operator=(const TWorkerWaitScope&) = delete;

private:
    TMessageThreadImpl* m_pWorker;
};

} // namespace vorn
