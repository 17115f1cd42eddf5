/*
 * Picks a shared library, loads it at run time and hands out its exports as typed function
 * pointers. ChoosePath gives the path for Load, and Load has to succeed before connections can be
 * created. The factory is required, while the other exports are looked up at each request and may
 * be missing, so callers test them for null.
 */
#include "component.h"

#include "host_os.h"

#ifndef TDCONNECT_SONAME
#define TDCONNECT_SONAME "libtdconnect.so.1"
#endif

namespace tdtool {

std::string TComponentLibrary::ChoosePath(const std::string& strOption) {
    // A path named by the user is returned without a look at the disk: if it is wrong, Load
    // reports it, and no other library is quietly taken instead.
    if (!strOption.empty()) {
        return strOption;
    }
    const std::string strEnv = GetEnvironment("TDCONNECT_LIBRARY");
    if (!strEnv.empty()) {
        return strEnv;
    }
    // The installed program's own library first: a build tree may be left on the machine.
#ifdef TDCONNECT_INSTALL_LIBDIR_FROM_BIN
    if (const std::string strProgramDir = ProgramDirectory(); !strProgramDir.empty()) {
        // The macros are string literals that join at compile time. With "../lib" and a program in
        // /opt/x/bin this gives /opt/x/bin/../lib/ and the SONAME.
        const std::string strBeside =
            strProgramDir + "/" TDCONNECT_INSTALL_LIBDIR_FROM_BIN "/" TDCONNECT_SONAME;
        if (FileExists(strBeside)) {
            return strBeside;
        }
    }
#endif
#ifdef TDCONNECT_LIBRARY_PATH
    if (FileExists(TDCONNECT_LIBRARY_PATH)) {
        return TDCONNECT_LIBRARY_PATH;
    }
#endif
    return TDCONNECT_SONAME;
}

// Asks which file holds the factory's address, which also works when Load was given a bare SONAME.
std::string TComponentLibrary::LoadedFile() const {
    return m_pLibrary != nullptr ? LibraryFile(reinterpret_cast<void*>(m_pfnCreate)) : "";
}

std::string TComponentLibrary::LibraryVersion() const {
    using TVersionFn = const char* (*)();
    const auto pfnVersion = reinterpret_cast<TVersionFn>(Symbol("TdcVersion"));
    const char* pszVersion = pfnVersion != nullptr ? pfnVersion() : nullptr;
    return pszVersion != nullptr ? pszVersion : "";
}

bool TComponentLibrary::Load(const std::string& strPath, std::string* pError) {
    m_strPath = strPath;
    std::string strReason;
    m_pLibrary = OpenLibrary(strPath, &strReason);
    if (m_pLibrary == nullptr) {
        *pError = "cannot load the component " + strPath + ": " + strReason;
        return false;
    }
    m_pfnCreate = reinterpret_cast<CreateConnectInterFaceFn>(
        FindSymbol(m_pLibrary, "CreateConnectInterFace"));
    // Without the factory no connection can be made, so its absence fails the load.
    if (m_pfnCreate == nullptr) {
        *pError = strPath + " has no export CreateConnectInterFace";
        return false;
    }
    return true;
}

INormalConnection* TComponentLibrary::CreateConnection() const {
    return m_pfnCreate != nullptr ? m_pfnCreate() : nullptr;
}

void* TComponentLibrary::Symbol(const char* pszName) const {
    return m_pLibrary != nullptr ? FindSymbol(m_pLibrary, pszName) : nullptr;
}

TdcEncodeSubmitPdusFn TComponentLibrary::EncodeSubmitPdus() const {
    return reinterpret_cast<TdcEncodeSubmitPdusFn>(Symbol("TdcEncodeSubmitPdus"));
}

TdcDecodeDeliverPduFn TComponentLibrary::DecodeDeliverPdu() const {
    return reinterpret_cast<TdcDecodeDeliverPduFn>(Symbol("TdcDecodeDeliverPdu"));
}

TListModemsFn TComponentLibrary::ListModems() const {
    return reinterpret_cast<TListModemsFn>(Symbol("TdcListModems"));
}

TListModemPortsFn TComponentLibrary::ListModemPorts() const {
    return reinterpret_cast<TListModemPortsFn>(Symbol("TdcListModemPorts"));
}

TSelectModemFn TComponentLibrary::SelectModem() const {
    return reinterpret_cast<TSelectModemFn>(Symbol("TdcSelectModem"));
}

} // namespace tdtool
