// The registry of the POSIX dial-up layer: the phone-book entries written in this process and
// the connections with their handles, as the RAS calls see them. Handles are never reused. A
// connection that was hung up leaves the registry at once (its handle turns invalid, as with
// RAS) while its session thread may still be ending the call; such threads are joined by the
// next dial and by the reset.
#pragma once

#include "platform/dialup.h"
#include "platform/dialup_connection_posix.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tdc::platform {

class TDialupRegistry {
public:
    static TDialupRegistry& Get();
    ~TDialupRegistry() { Reset(); }

    void WriteEntry(DialEntry entry);
    std::optional<DialEntry> FindEntry(const std::wstring& strEntryName);

    // The connection gets its handle; with bExclusive, false (and no handle) when another live
    // connection holds its device. With bStartSession its session thread starts under the
    // registry's lock, so that a hang-up from another thread finds the thread already there.
    bool Add(const std::shared_ptr<TDialConnection>& pConn, bool bExclusive, bool bStartSession);
    // A live connection: one that neither was hung up nor ended by itself.
    std::shared_ptr<TDialConnection> FindLive(RasConnHandle hConn);
    // Takes the connection out (live or ended); null when the handle is unknown.
    std::shared_ptr<TDialConnection> Remove(RasConnHandle hConn);
    std::vector<ConnectionEntry> ListLive();

    // Joins the session threads of hung-up connections.
    void ReapEnding();
    // Hangs every connection up, joins every thread and forgets the entries.
    void Reset();

private:
    std::mutex m_mutex;
    std::map<std::wstring, DialEntry> m_mapEntries;
    std::map<std::uintptr_t, std::shared_ptr<TDialConnection>> m_mapConnections;
    std::vector<std::shared_ptr<TDialConnection>> m_vecEnding;
    std::uintptr_t m_nNextHandle = 0x5000;
};

} // namespace tdc::platform
