/*
 * Counts references from one at construction and deletes the object when Release reaches zero.
 */
#include <tdconnect/vorn.h>

#include <cwchar>

namespace vorn {

TUnknown::TUnknown() : m_nRefCount(1) {}
TUnknown::TUnknown(const TUnknown&) : IKnown(), m_nRefCount(1) {}
TUnknown::~TUnknown() = default;

int TUnknown::AddRef() {
    return ++m_nRefCount;
}

int TUnknown::Release() {
    // Kept locally because the member is gone after the delete.
    const int nCount = --m_nRefCount;
    if (nCount == 0) {
        delete this;
    }
    return nCount;
}

int TUnknown::QueryInterface(const wchar_t* pszName, IKnown** ppOut) {
    if (ppOut == nullptr) {
        return -1;
    }
    *ppOut = nullptr;
    if (pszName == nullptr || std::wcscmp(pszName, L"IKnown") != 0) {
        return -1;
    }
    *ppOut = this;
    // The caller owns this reference and must Release it.
    AddRef();
    return 0;
}

} // namespace vorn
