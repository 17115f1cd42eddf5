// The component as the program loads it: the shared library, its factory and its PDU codec.
#pragma once

#include <tdconnect/connection.h>
#include <tdconnect/pdu.h>
#include <tdconnect/tdconnect_c.h>

#include <string>

namespace tdtool {

using TListModemsFn = decltype(&TdcListModems);
using TListModemPortsFn = decltype(&TdcListModemPorts);
using TSelectModemFn = decltype(&TdcSelectModem);

class TComponentLibrary {
public:
    // The library to load: the --library option, else $TDCONNECT_LIBRARY, else the installed
    // one beside the program (its SONAME in the lib folder beside the program's bin folder,
    // <prefix>/lib/libtdconnect.so.1, a moved prefix included), else the one this program was
    // built with while its build tree is there, else the SONAME as the dynamic loader finds it.
    static std::string ChoosePath(const std::string& strOption);

    // Loads the library and looks up CreateConnectInterFace; false with a reason on failure.
    bool Load(const std::string& strPath, std::string* pError);
    // A new connection object with one reference, or null.
    INormalConnection* CreateConnection() const;
    // The PDU codec exports; null when the library lacks them.
    TdcEncodeSubmitPdusFn EncodeSubmitPdus() const;
    TdcDecodeDeliverPduFn DecodeDeliverPdu() const;
    // The modem list of the C interface; null when the library lacks it.
    TListModemsFn ListModems() const;
    TListModemPortsFn ListModemPorts() const;
    TSelectModemFn SelectModem() const;
    const std::string& Path() const { return m_strPath; }
    // The file the loader took (links resolved), for --version; "" when none is loaded.
    std::string LoadedFile() const;
    // TdcVersion() of the loaded library; "" when it lacks the export.
    std::string LibraryVersion() const;

private:
    void* Symbol(const char* pszName) const; // null when not loaded or not exported
    // The library stays loaded for the life of the process: its threads may still be ending
    // when the last object has been released.
    void* m_pLibrary = nullptr;
    CreateConnectInterFaceFn m_pfnCreate = nullptr;
    std::string m_strPath;
};

} // namespace tdtool
