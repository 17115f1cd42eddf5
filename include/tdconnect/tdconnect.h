// Everything a host of the tdconnect component needs.
#pragma once

#include "connection.h"
#include "constants.h"
#include "pdu.h"
#include "properties.h"
#include "sms_record.h"
#include "tibrane.h"
#include "types.h"
#include "vorn.h"
