/*
 * Keeps phone-book entries and connections in maps under one mutex, and owns the session threads
 * through the shared connection objects. Add records a connection and may start its thread.
 * FindLive and ListLive skip those whose link has ended, though these stay in the map until Remove
 * or Reset. Remove only raises the hang-up flag and queues the thread, which ReapEnding or Reset
 * joins later.
 */
#include "platform/dialup_registry_posix.h"

namespace tdc::platform {

TDialupRegistry& TDialupRegistry::Get() {
    static TDialupRegistry registry;
    return registry;
}

void TDialupRegistry::WriteEntry(DialEntry entry) {
    std::lock_guard<std::mutex> guard(m_mutex);
    // The name is copied first because the entry is moved from in the next statement; an entry of
    // the same name is replaced.
    const std::wstring strName = entry.strEntryName;
    m_mapEntries[strName] = std::move(entry);
}

std::optional<DialEntry> TDialupRegistry::FindEntry(const std::wstring& strEntryName) {
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto it = m_mapEntries.find(strEntryName);
    if (it == m_mapEntries.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool TDialupRegistry::Add(const std::shared_ptr<TDialConnection>& pConn, bool bExclusive,
                          bool bStartSession) {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (const auto& [nHandle, pOther] : m_mapConnections) {
        // A connection that ended by itself no longer holds its device, so a redial succeeds even
        // while the old handle is still in the map.
        if (bExclusive && !pOther->bGone && pOther->strDeviceName == pConn->strDeviceName) {
            return false;
        }
    }
    if (bStartSession) {
        // The raw pointer stays valid because the map, then m_vecEnding, holds a reference until
        // the thread is joined.
        TDialConnection* pRaw = pConn.get();
        pConn->thread = std::thread([pRaw] { RunDialSession(*pRaw); });
    }
    pConn->nHandle = m_nNextHandle++;
    m_mapConnections[pConn->nHandle] = pConn;
    return true;
}

// The shared pointer keeps the object usable for the caller even if another thread removes the
// connection meanwhile.
std::shared_ptr<TDialConnection> TDialupRegistry::FindLive(RasConnHandle hConn) {
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto it = m_mapConnections.find(reinterpret_cast<std::uintptr_t>(hConn));
    if (it == m_mapConnections.end() || it->second->bGone) {
        return nullptr;
    }
    return it->second;
}

std::shared_ptr<TDialConnection> TDialupRegistry::Remove(RasConnHandle hConn) {
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto it = m_mapConnections.find(reinterpret_cast<std::uintptr_t>(hConn));
    if (it == m_mapConnections.end()) {
        return nullptr;
    }
    std::shared_ptr<TDialConnection> pConn = it->second;
    m_mapConnections.erase(it);
    pConn->bHangUp = true;
    // Destroying a joinable std::thread terminates the process, so the connection is parked here
    // for joining. One added without a session has nothing to join.
    if (pConn->thread.joinable()) {
        m_vecEnding.push_back(pConn);
    }
    return pConn;
}

std::vector<ConnectionEntry> TDialupRegistry::ListLive() {
    std::vector<ConnectionEntry> vecList;
    std::lock_guard<std::mutex> guard(m_mutex);
    for (const auto& [nHandle, pConn] : m_mapConnections) {
        if (!pConn->bGone) {
            vecList.push_back({reinterpret_cast<RasConnHandle>(nHandle), pConn->strEntryName,
                               pConn->strDeviceType, pConn->strDeviceName});
        }
    }
    return vecList;
}

void TDialupRegistry::ReapEnding() {
    std::vector<std::shared_ptr<TDialConnection>> vecJoin;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        vecJoin.swap(m_vecEnding);
    }
    // Outside the lock: a session that is ending may still look itself up.
    for (auto& pConn : vecJoin) {
        if (pConn->thread.joinable()) {
            pConn->thread.join();
        }
    }
}

void TDialupRegistry::Reset() {
    std::vector<std::shared_ptr<TDialConnection>> vecAll;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Every flag is raised before the first join, so the sessions wind down in parallel.
        for (auto& [nHandle, pConn] : m_mapConnections) {
            pConn->bHangUp = true;
            vecAll.push_back(pConn);
        }
        m_mapConnections.clear();
        vecAll.insert(vecAll.end(), m_vecEnding.begin(), m_vecEnding.end());
        m_vecEnding.clear();
        m_mapEntries.clear();
    }
    for (auto& pConn : vecAll) {
        if (pConn->thread.joinable()) {
            pConn->thread.join();
        }
    }
}

} // namespace tdc::platform
