// A host sink's plumbing for the sinks of tests and benchmarks (header only: the benchmarks use
// it too): not counted, nothing to query, no advise of its own. A sink adds its ProcessMsg.
#pragma once

#include <tdconnect/vorn.h>

namespace tdctest {

class PlainSink : public vorn::IMsgDst {
public:
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int QueryInterface(const wchar_t*, vorn::IKnown** ppOut) override {
        if (ppOut != nullptr) {
            *ppOut = nullptr;
        }
        return -1;
    }
    int LogAdvise(vorn::IMsgSrc*) override { return 0; }
    int UnlogAdvise(vorn::IMsgSrc*) override { return 0; }
};

} // namespace tdctest
