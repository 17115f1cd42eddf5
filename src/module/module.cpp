// The library's entry and its exported factory.
#include "connection/td_connection.h"

#include <new>

extern "C" TDCONNECT_API INormalConnection* CreateConnectInterFace() {
    try {
        return new (std::nothrow) TTdConnection();
    } catch (...) {
        // A member or a thread that could not be had: no object.
        return nullptr;
    }
}
