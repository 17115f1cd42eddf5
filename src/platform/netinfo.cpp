// Network information, both platforms: the test override of the adapter list and the names
// that are never looked up.
#include "platform/netinfo.h"

#include "platform/thread.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <optional>

namespace tdc::platform {

namespace {

// The list counts only when nResult is ADAPTERS_LISTED. With another result GetAdapterList()
// returns that code and an empty list.
struct TAdapterOverride {
    int nResult = ADAPTERS_LISTED;
    std::vector<TAdapterInfo> vecAdapters;
};

// The adapter list a test gave, guarded by OverrideMutex().
std::optional<TAdapterOverride> g_optOverride;

// A local static is built on first use, so the mutex is ready even for a call made during static
// initialisation.
Mutex& OverrideMutex() {
    static Mutex s_mutex;
    return s_mutex;
}

} // namespace

int GetAdapterList(std::vector<TAdapterInfo>* pAdapters) {
    pAdapters->clear();
    try {
        {
            // The inner block ends the lock before ListSystemAdapters() runs, so a slow system
            // query does not hold up the override setters.
            MutexLock guard(OverrideMutex());
            if (g_optOverride) {
                if (g_optOverride->nResult == ADAPTERS_LISTED) {
                    *pAdapters = g_optOverride->vecAdapters;
                }
                return g_optOverride->nResult;
            }
        }
        return ListSystemAdapters(pAdapters);
    } catch (const std::bad_alloc&) {
        // Drops what was filled in before memory ran out, so the caller gets no partial list.
        pAdapters->clear();
        return ADAPTERS_NO_MEMORY;
    }
}

void SetAdapterListForTesting(int nResult, const std::vector<TAdapterInfo>& vecAdapters) {
    MutexLock guard(OverrideMutex());
    g_optOverride = TAdapterOverride{nResult, vecAdapters};
}

void ClearAdapterListForTesting() {
    MutexLock guard(OverrideMutex());
    g_optOverride.reset();
}

// "Invalid", "host.INVALID." and the empty name give true. "notinvalid" gives false, because the
// compared suffix includes the dot.
bool IsReservedInvalidName(const std::string& strHostName) {
    std::string strName = strHostName;
    if (!strName.empty() && strName.back() == '.') {
        strName.pop_back();
    }
    if (strName.empty()) {
        return true;
    }
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(strName.begin(), strName.end(), strName.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::string STR_INVALID = "invalid";
    if (strName == STR_INVALID) {
        return true;
    }
    const std::size_t nSuffix = STR_INVALID.size() + 1;
    return strName.size() > nSuffix &&
           strName.compare(strName.size() - nSuffix, nSuffix, "." + STR_INVALID) == 0;
}

bool ResolveHostName(const std::string& strHostName) {
    // Tested first, so a reserved name fails without reaching the system resolver.
    if (IsReservedInvalidName(strHostName)) {
        return false;
    }
    return ResolveSystemHostName(strHostName);
}

} // namespace tdc::platform
