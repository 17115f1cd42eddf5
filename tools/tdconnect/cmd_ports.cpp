// ports: the modems the component's discovery sees, each with the value of --modem
// ("MobileModemSelect") that selects it, and the modem ttys of this machine with the role the
// discovery gives them, all as the loaded component lists them.

#include "commands.h"
#include "host_os.h"
#include "modem_ports.h"
#include "session.h"

#include <nlohmann/json.hpp>

namespace tdtool {

int RunPorts(const TParsedArgs& args) {
    if (args.Has("sysfs")) {
        SetEnvironment("TDCONNECT_SYSFS_ROOT", args.Get("sysfs"));
    }
    const std::string strRoot = SysfsRoot();
    TComponentLibrary library;
    TModemList list;
    std::string strError;
    if (!library.Load(TComponentLibrary::ChoosePath(args.Get("library")), &strError) ||
        !ReadModemList(library, &list, &strError)) {
        std::fprintf(stderr, "tdconnect: %s\n", strError.c_str());
        return EXIT_SETUP_FAILED;
    }
    const std::vector<TModemTty>& vecTtys = list.vecTtys;
    const std::vector<TModemEntry>& vecModems = list.vecModems;
    const std::string strAt = GetEnvironment("TDCONNECT_MODEM_PORT");
    const std::string strData = GetEnvironment("TDCONNECT_MODEM_DATA_PORT");
    if (args.Has("json")) {
        nlohmann::ordered_json ports = nlohmann::ordered_json::array();
        for (const TModemTty& tty : vecTtys) {
            ports.push_back({{"path", tty.strPath},
                             {"role", RoleName(tty.role)},
                             {"com", tty.strComName},
                             {"interface", tty.nInterface},
                             {"class", tty.nClass},
                             {"usbDevice", tty.strUsbDevice},
                             {"manufacturer", tty.strManufacturer},
                             {"product", tty.strProduct}});
        }
        nlohmann::ordered_json modems = nlohmann::ordered_json::array();
        for (const TModemEntry& modem : vecModems) {
            modems.push_back({{"select", modem.strSelect},
                              {"name", modem.strDeviceName},
                              {"displayName", modem.strDisplayName},
                              {"at", modem.strAtPath},
                              {"atCom", modem.strAtCom},
                              {"data", modem.strDataPath},
                              {"dataCom", modem.strDataCom},
                              {"serial", modem.strSerial},
                              {"source", modem.strSource}});
        }
        nlohmann::ordered_json out = {{"modems", modems}, {"ports", ports}};
        if (!strAt.empty()) {
            out["override"] = {{"TDCONNECT_MODEM_PORT", strAt},
                               {"TDCONNECT_MODEM_DATA_PORT", strData}};
        }
        PrintJsonLine(stdout, out);
        return EXIT_OK;
    }
    if (!strAt.empty()) {
        std::printf("override (used first): TDCONNECT_MODEM_PORT=%s (AT port)%s\n", strAt.c_str(),
                    strData.empty() ? "" : (", TDCONNECT_MODEM_DATA_PORT=" + strData).c_str());
    }
    // The modems first, in the order the discovery takes them: without --modem the first.
    for (std::size_t i = 0; i < vecModems.size(); ++i) {
        const TModemEntry& modem = vecModems[i];
        std::printf("modem %zu: \"%s\"%s  --modem %s\n", i + 1, modem.strDeviceName.c_str(),
                    i == 0 ? " (the default)" : "", modem.strSelect.c_str());
        std::printf("  AT %s (%s)%s%s\n", modem.strAtPath.c_str(), modem.strAtCom.c_str(),
                    modem.strDataPath.empty()
                        ? ", no data port"
                        : (", data " + modem.strDataPath + " (" + modem.strDataCom + ")").c_str(),
                    modem.strSerial.empty() ? "" : (", serial " + modem.strSerial).c_str());
    }
    if (vecTtys.empty()) {
        std::printf("no USB tty found below %s/class/tty\n", strRoot.c_str());
        return EXIT_OK;
    }
    std::string strDevice;
    for (const TModemTty& tty : vecTtys) {
        if (tty.strUsbDevice != strDevice) {
            strDevice = tty.strUsbDevice;
            std::string strName = tty.strManufacturer;
            if (!tty.strProduct.empty()) {
                strName += (strName.empty() ? "" : " ") + tty.strProduct;
            }
            std::printf("%s%s\n", strDevice.c_str(),
                        strName.empty() ? "" : ("  \"" + strName + "\"").c_str());
        }
        std::printf("  %-14s %-10s %-6s interface %d, class %02x\n", tty.strPath.c_str(),
                    RoleName(tty.role), tty.strComName.c_str(), tty.nInterface, tty.nClass);
    }
    return EXIT_OK;
}

} // namespace tdtool
