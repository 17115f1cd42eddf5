// A worker thread that waits for another thread lets the bounded posts to its own queue
// through for the time of the wait.
//
// The delivery thread of a message source may be waiting for room in a worker's queue (the
// serial port's line assembly posts each modem line with PostThreadMessageWait) while that
// worker waits for the same delivery thread: Unadvise waits for a call into the sink, a source
// being stopped joins its delivery thread. Without this, neither would move. On any thread
// other than a worker the scope does nothing.
#pragma once

#include <memory>

namespace vorn {

struct TMessageThreadImpl;

class TWorkerWaitScope {
public:
    TWorkerWaitScope();

private:
    // Ends the worker's wait as the scope goes; the worker itself outlives every scope on its
    // thread and is not freed.
    struct TEndWait {
        void operator()(TMessageThreadImpl* pWorker) const;
    };
    std::unique_ptr<TMessageThreadImpl, TEndWait> m_pWorker; // null on other threads
};

} // namespace vorn
