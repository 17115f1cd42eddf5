// The modem's status as `tdconnect status` prints it: the connection state and the status
// properties (message, identity, SIM, registration, operator, system mode, signal per network,
// SMS centre), as text for a person or as one JSON object keyed by the property names.
#pragma once

#include "notifications.h"

#include <string>

namespace tdtool {

// Reads every status property now; nState is GetState's value.
nlohmann::ordered_json StatusJson(int nState, IPropertyReader& reader);
std::string StatusAsJson(int nState, IPropertyReader& reader); // StatusJson, one line
std::string StatusAsText(int nState, IPropertyReader& reader);

} // namespace tdtool
