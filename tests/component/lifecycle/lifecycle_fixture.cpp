/*
 * Joins two separate property reads, 2G first, into one comparable pair.
 */
#include "lifecycle_fixture.h"

namespace lifecycletest {

tdc::StatusPair LifecycleTest::Pair() {
    return {Int(L"Mobile2GStatus"), Int(L"Mobile3GStatus")};
}

} // namespace lifecycletest
