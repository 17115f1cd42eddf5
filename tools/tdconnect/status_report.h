// The modem's status as `tdconnect status` prints it: the connection state and the status
// properties (message, identity, SIM, registration, operator, system mode, signal per network,
// SMS centre), as text for a person or as one JSON object keyed by the property names.
#pragma once

#include "notifications.h"

#include <string>

namespace tdtool {

// Reads every status property now; nState is GetState's value. strAtTty is the tty behind the
// AT port ("MobileAtComm" names its COM name): the text shows it with the COM name, the JSON
// object as "AtTty" (left out when empty).
nlohmann::ordered_json StatusJson(int nState, IPropertyReader& reader,
                                  const std::string& strAtTty = "");
std::string StatusAsJson(int nState, IPropertyReader& reader); // StatusJson, one line
std::string StatusAsText(int nState, IPropertyReader& reader, const std::string& strAtTty = "");

} // namespace tdtool
