/* Property keys of the connection object, for C and C++ hosts and for the component itself.
 * TDC_KEY_... are narrow (UTF-8) texts for the C interface; C++ code uses the wide KEY_...
 * constants, so that a misspelt key is a compile error instead of a new property.
 * Each key has its meaning in one line: its type, "host" when the host writes it (a setting;
 * every other key is written by the component), and its default when it has one. The dial's
 * text settings are read with room for 127 characters. docs/host-guide.md says more of each. */
#pragma once

#define TDC_WIDE_TEXT_(text) L##text
#define TDC_WIDE_TEXT(text) TDC_WIDE_TEXT_(text)

/* int 0..5: signal level of the 2G network (0 no signal); the component, default 0. */
#define TDC_KEY_MOBILE_2G_SIGNAL "Mobile2GSignal"
/* int: state published for the 2G network (-1 unknown, 0..4 as TDC_STATE_...); default -1. */
#define TDC_KEY_MOBILE_2G_STATUS "Mobile2GStatus"
/* int 0..5: signal level of the 3G network (0 no signal); the component, default 0. */
#define TDC_KEY_MOBILE_3G_SIGNAL "Mobile3GSignal"
/* int: state published for the 3G network (-1 unknown, 0..4 as TDC_STATE_...); default -1. */
#define TDC_KEY_MOBILE_3G_STATUS "Mobile3GStatus"
/* text, host: access point name given to the modem before each dial; default "MVNET". */
#define TDC_KEY_MOBILE_APN "MobileApn"
/* text: COM port name of the modem's AT interface, as discovery found it. */
#define TDC_KEY_MOBILE_AT_COMM "MobileAtComm"
/* int: link speed in kbit/s while connected; 0 outside a connection. */
#define TDC_KEY_MOBILE_BPS_BYTES "MobileBpsBytes"
/* text: subscriber identity (IMSI) the modem reported; emptied when the device is lost. */
#define TDC_KEY_MOBILE_CIMI "MobileCimi"
/* text "hh:mm:ss": duration of the current connection; default "00:00:00". */
#define TDC_KEY_MOBILE_CONN_TIME "MobileConnTime"
/* text: the last "+CREG:" registration report, after its prefix. */
#define TDC_KEY_MOBILE_CREG "MobileCreg"
/* text: the PPP adapter's address (diagnosis, adapter step). */
#define TDC_KEY_MOBILE_DIAGNOSE_ADDRESS "MobileDiagnoseAddress"
/* int: 1 when the system is set to work offline (diagnosis, Internet step). */
#define TDC_KEY_MOBILE_DIAGNOSE_BY_USER "MobileDiagnoseByUser"
/* int: 1 when connected on the diagnosed network (diagnosis). */
#define TDC_KEY_MOBILE_DIAGNOSE_CONNECT "MobileDiagnoseConnect"
/* int: the PPP adapter's DHCP flag (diagnosis, adapter step). */
#define TDC_KEY_MOBILE_DIAGNOSE_DHCP "MobileDiagnoseDHCP"
/* int: 1 when the device was usable at the first step of the diagnosis. */
#define TDC_KEY_MOBILE_DIAGNOSE_DEVICE "MobileDiagnoseDevice"
/* int: 1 when the device was still usable at the diagnosis's second device step. */
#define TDC_KEY_MOBILE_DIAGNOSE_DEVICE_EX "MobileDiagnoseDeviceEx"
/* text: the PPP adapter's DHCP server (diagnosis, adapter step). */
#define TDC_KEY_MOBILE_DIAGNOSE_DHCP_SERVER "MobileDiagnoseDhcpServer"
/* int: 1 when the diagnosis host name resolved (Internet step). */
#define TDC_KEY_MOBILE_DIAGNOSE_DOMAIN_NAME "MobileDiagnoseDomainName"
/* text: the PPP adapter's gateway (diagnosis, adapter step). */
#define TDC_KEY_MOBILE_DIAGNOSE_GATEWAY "MobileDiagnoseGateway"
/* int: 1 when the diagnosis host name resolved (the same lookup as DOMAIN_NAME). */
#define TDC_KEY_MOBILE_DIAGNOSE_HOST "MobileDiagnoseHost"
/* text, host: the name the diagnosis resolves; unset or empty: "www.baidu.com". */
#define TDC_KEY_MOBILE_DIAGNOSE_HOST_NAME "MobileDiagnoseHostName"
/* text: the PPP adapter's WINS server (diagnosis, adapter step). */
#define TDC_KEY_MOBILE_DIAGNOSE_PRIMARY_WINS "MobileDiagnosePrimaryWins"
/* int: 1 when an HTTP proxy is set, 0 when not (diagnosis, Internet step). */
#define TDC_KEY_MOBILE_DIAGNOSE_PROXY "MobileDiagnoseProxy"
/* text: the PPP adapter's second WINS server (diagnosis, adapter step). */
#define TDC_KEY_MOBILE_DIAGNOSE_SECONDARY_WINS "MobileDiagnoseSecondaryWins"
/* int 0..3: signal grade of the diagnosed network (levels 0, 1-2, 3, 4-5). */
#define TDC_KEY_MOBILE_DIAGNOSE_SIGNAL "MobileDiagnoseSignal"
/* int: traffic in thousands of bytes, fed by the link's transmitted count; default 0. */
#define TDC_KEY_MOBILE_DOWN_BYTES "MobileDownBytes"
/* text: the modem's display name, as discovery found it. */
#define TDC_KEY_MOBILE_FRIENDLY "MobileFriendly"
/* text: the modem's serial number (IMEI) from "+CGSN:". */
#define TDC_KEY_MOBILE_IMEM "MobileImem"
/* text queue: progress lines, each read once, oldest first; a write appends a line. */
#define TDC_KEY_MOBILE_INFO "MobileInfo"
/* text: the status message shown to the user (docs/host-guide.md); default "无设备". */
#define TDC_KEY_MOBILE_MESSAGE "MobileMessage"
/* int: system mode last reported: 0 no service, 3 GSM/GPRS, 13 2G, 15 TD-SCDMA. */
#define TDC_KEY_MOBILE_MODE "MobileMode"
/* text queue: every line the modem sent while "MobileModemLinesToHost" is set, each read
 * once, oldest first; the oldest are dropped beyond 512 lines or 256 Ki characters. */
#define TDC_KEY_MOBILE_MODEM_LINE "MobileModemLine"
/* int, host: 1 queues every modem line on "MobileModemLine" with TDC_CN_MODEM_LINE; unset: 0. */
#define TDC_KEY_MOBILE_MODEM_LINES_TO_HOST "MobileModemLinesToHost"
/* text: the modem's device name as the dial-up service knows it (discovery). */
#define TDC_KEY_MOBILE_MODEM_NAME "MobileModemName"
/* text: why the AT port did not open at the last try: "not found", "permission denied",
 * "busy" (another opener holds it), "not a terminal", "other"; empty once it opened. */
#define TDC_KEY_MOBILE_PORT_FAULT "MobilePortFault"
/* text, host: which modem this object uses when several are attached: its AT port (a COM
 * name, or on POSIX a tty path), its device name or its USB serial number; read at every
 * discovery. Empty (the default) takes the first modem; a value that fits none finds none. */
#define TDC_KEY_MOBILE_MODEM_SELECT "MobileModemSelect"
/* int: number of networks, 2; written at creation only. */
#define TDC_KEY_MOBILE_NET_COUNT "MobileNetCount"
/* int, host: network choice, 3 the 3G network, 2 the 2G one, other automatic; default 3. */
#define TDC_KEY_MOBILE_NET_SELECT "MobileNetSelect"
/* text: the network numbers, "23"; written at creation only. */
#define TDC_KEY_MOBILE_NET_STR "MobileNetStr"
/* text: "3G" or "2G", the network of a connection found up and taken over. */
#define TDC_KEY_MOBILE_NETWORK "MobileNetwork"
/* text: written empty at creation; not used afterwards. */
#define TDC_KEY_MOBILE_NUMBER "MobileNumber"
/* text read as int, host: 0 switches the radio off after a hang-up; default "1". */
#define TDC_KEY_MOBILE_ON_RF "MobileOnRf"
/* text: the operator's numeric code (MCC and MNC) from a "+COPS:" answer in numeric form;
 * empty when the answer named no operator or named it in words. */
#define TDC_KEY_MOBILE_OPERATOR_CODE "MobileOperatorCode"
/* text: the operator's name: of a home operator's numeric code, or the modem's own words. */
#define TDC_KEY_MOBILE_OPERATOR_NAME "MobileOperatorName"
/* text, host: password of the dial; never written by the component. */
#define TDC_KEY_MOBILE_PASSWORD "MobilePassword"
/* int: longest e-mail of a phone-book entry ("+SCPBR:"). */
#define TDC_KEY_MOBILE_PB_MAILLEN "MobilePbMaillen"
/* int: highest phone-book index ("+SCPBR:"). */
#define TDC_KEY_MOBILE_PB_MAX_INDEX "MobilePbMaxIndex"
/* int: lowest phone-book index ("+SCPBR:"). */
#define TDC_KEY_MOBILE_PB_MIN_INDEX "MobilePbMinIndex"
/* int: longest name of a phone-book entry ("+SCPBR:"). */
#define TDC_KEY_MOBILE_PB_NAMELEN "MobilePbNamelen"
/* int: longest number of a phone-book entry ("+SCPBR:"). */
#define TDC_KEY_MOBILE_PB_NUMLEN "MobilePbNumlen"
/* int: phone-book entries in all ("+CPBS:"). */
#define TDC_KEY_MOBILE_PB_TOTAL "MobilePbTotal"
/* int: phone-book entries used ("+CPBS:"). */
#define TDC_KEY_MOBILE_PB_USED "MobilePbUsed"
/* text, host: PIN of the SIM, sent once per device open when the SIM asks for it; kept like
 * the password (never logged, traced or shown). Unset: the component never sends a PIN. */
#define TDC_KEY_MOBILE_PIN "MobilePin"
/* int: PIN tries left, when the modem reported them ("+CPINR:", "^CPIN:"). */
#define TDC_KEY_MOBILE_PIN_TRIES "MobilePinTries"
/* text, host: the number the dial-up service dials; default "*98*1#". */
#define TDC_KEY_MOBILE_PHONE_NUMBER "MobilePhoneNumber"
/* text, host: name of the phone-book entry written before each dial; default "MIVO-Jolvar". */
#define TDC_KEY_MOBILE_RAS_ENTRY_NAME "MobileRasEntryName"
/* text: the SIM's lock state as the modem reported it: "READY", "SIM PIN", "SIM PUK", ...;
 * unset until a report came, emptied when a new device is opened. */
#define TDC_KEY_MOBILE_SIM_LOCK "MobileSimLock"
/* int, host: 1 keeps the SIM's messages after the initialisation has listed and handed them
 * over (no deletion); unset or 0: the listed messages are deleted from the SIM. */
#define TDC_KEY_MOBILE_SIM_KEEP "MobileSimKeep"
/* int, host: 1 joins the parts of a long (concatenated) received message into one record with
 * one TDC_CN_SMS_STORED once its last part has come; unset or 0: one record per part. */
#define TDC_KEY_MOBILE_SMS_JOIN "MobileSmsJoin"
/* int, host: seconds the parts of an unfinished long message wait for the rest before they
 * are handed over one record each ("MobileSmsJoin" 1); unset or 0: 600. */
#define TDC_KEY_MOBILE_SMS_JOIN_TIMEOUT "MobileSmsJoinTimeout"
/* text, host: a USSD code to send ("*100#": digits, "*" and "#", at most 160); the write is
 * refused (-1) for any other text. The answer arrives as TDC_CN_USSD_REPLY. */
#define TDC_KEY_MOBILE_USSD_REQUEST "MobileUssdRequest"
/* text, host: the answer to a USSD menu that waits for one ("MobileUssdState" 1); refused
 * (-1) while none waits, and for a text with a quote, a backslash or a control character. */
#define TDC_KEY_MOBILE_USSD_ANSWER "MobileUssdAnswer"
/* int, host: any write ends the USSD session (AT+CUSD=2). */
#define TDC_KEY_MOBILE_USSD_CANCEL "MobileUssdCancel"
/* text: the network's last USSD text, decoded; empty when its answer had none. */
#define TDC_KEY_MOBILE_USSD_REPLY "MobileUssdReply"
/* int: the state of the last USSD answer: 0 done, 1 the network waits for an answer, 2 ended
 * by the network, 3 answered by another client, 4 not supported (or refused by the modem), 5
 * timed out. */
#define TDC_KEY_MOBILE_USSD_STATE "MobileUssdState"
/* text, host: the link layer after CONNECT on POSIX: "raw" (the data channel as it is; unset
 * means "raw") or "ppp" (pppd on the data tty: an address, a route, name servers). Windows:
 * ignored, RAS runs PPP itself. */
#define TDC_KEY_MOBILE_LINK_LAYER "MobileLinkLayer"
/* int, host: 1 lets pppd add the default route through the link ("MobileLinkLayer" "ppp");
 * unset or 0: no route is added. */
#define TDC_KEY_MOBILE_DEFAULT_ROUTE "MobileDefaultRoute"
/* text: the address the link got (pppd, or RAS's IP projection); empty while no link is up. */
#define TDC_KEY_MOBILE_IP_ADDRESS "MobileIpAddress"
/* text: the name servers the link got, blank separated (pppd); empty while no link is up. */
#define TDC_KEY_MOBILE_DNS_SERVERS "MobileDnsServers"
/* text: SMS service centre used when sending; the modem's "+CSCA:" answer replaces the default. */
#define TDC_KEY_MOBILE_SMS_CENTER "MobileSmsCenter"
/* text, host: the operator's service number, sent without "86"; unset or empty: "10050". */
#define TDC_KEY_MOBILE_SMS_SERVICE_NUMBER "MobileSmsServiceNumber"
/* int, host: 1 asks for a status report of every part sent (TDC_CN_SMS_REPORT); unset: 0. */
#define TDC_KEY_MOBILE_SMS_REPORT "MobileSmsReport"
/* text: the recipient, as the host gave it, of the part the last TDC_CN_SMS_REPORT is about. */
#define TDC_KEY_MOBILE_SMS_REPORT_TO "MobileSmsReportTo"
/* int: that part's TP-MR (0..255), the reference the modem gave it in "+CMGS:". */
#define TDC_KEY_MOBILE_SMS_REPORT_REFERENCE "MobileSmsReportReference"
/* text: the report's discharge time (TP-DT) as the record holds it; empty when it had none. */
#define TDC_KEY_MOBILE_SMS_REPORT_TIME "MobileSmsReportTime"
/* int: traffic in thousands of bytes, fed by the link's received count; default 0. */
#define TDC_KEY_MOBILE_UP_BYTES "MobileUpBytes"
/* text, host: user name of the dial. */
#define TDC_KEY_MOBILE_USER_NAME "MobileUserName"
/* int: card type (1 SIM, 2 USIM); 0 and 255 mean no usable card; default 0. */
#define TDC_KEY_MOBILE_USIM "MobileUsim"
/* text: the manufacturer's answer; "TAVREN" while not ready; no RadioOff on "HUAWEI". */
#define TDC_KEY_MOBILE_VENDOR "MobileVendor"
/* text: the connection's fixed name, "Mobile"; written at creation only. */
#define TDC_KEY_NET_FIX_NAME "NetFixName"

/* Host notifications (IMsgSrc::PostMsg to every sink, or the C callback): number, then what
 * its two parameters carry. */
#define TDC_CN_NET_STATUS 0x200000      /* network 2|3, its new status value */
#define TDC_CN_INFO_CHANGED 0x200001    /* 3, 0: a line was queued on "MobileInfo" */
#define TDC_CN_MESSAGE_CHANGED 0x200002 /* 3, 0: "MobileMessage" changed */
#define TDC_CN_DATA_CHANGED 0x200003    /* network, 0: signal, traffic or time */
#define TDC_CN_DEVICE_READY 0x200005    /* 3, 1: the device became usable */
#define TDC_CN_SMS_SENT 0x200010        /* recipients tried, recipients accepted */
#define TDC_CN_SMS_ARRIVED 0x200011     /* storage index, storage index */
#define TDC_CN_SMS_STORED 0x200012      /* index in the received list, 0 */
#define TDC_CN_DIAGNOSE_DONE 0x200015   /* network, 1 when every step passed */
#define TDC_CN_DIAGNOSE_STEP 0x200019   /* network, step number from 0 */
#define TDC_CN_SMS_ACCEPTED 0x200027    /* 0, 0: the network took a message part */
#define TDC_CN_CMS_ERROR 0x200028       /* error code, 0 */
#define TDC_CN_CME_ERROR 0x200029       /* error code, 0 */
#define TDC_CN_MODEM_LINE 0x20002A      /* 0, 0: a line was queued on "MobileModemLine" */
#define TDC_CN_USSD_REPLY 0x20002B      /* USSD state, 0: "MobileUssdReply"/"MobileUssdState" */
#define TDC_CN_SMS_REPORT 0x20002C      /* 0 delivered|1 pending|2 failed|3 unknown, record index */

#ifdef __cplusplus
/* KEY_<name> is the wide twin of TDC_KEY_<name>, made from it so that the two cannot differ. */
#define TDC_WIDE_KEY(name)                                                                         \
    inline constexpr const wchar_t KEY_##name[] = TDC_WIDE_TEXT(TDC_KEY_##name)
TDC_WIDE_KEY(MOBILE_2G_SIGNAL);
TDC_WIDE_KEY(MOBILE_2G_STATUS);
TDC_WIDE_KEY(MOBILE_3G_SIGNAL);
TDC_WIDE_KEY(MOBILE_3G_STATUS);
TDC_WIDE_KEY(MOBILE_APN);
TDC_WIDE_KEY(MOBILE_AT_COMM);
TDC_WIDE_KEY(MOBILE_BPS_BYTES);
TDC_WIDE_KEY(MOBILE_CIMI);
TDC_WIDE_KEY(MOBILE_CONN_TIME);
TDC_WIDE_KEY(MOBILE_CREG);
TDC_WIDE_KEY(MOBILE_DIAGNOSE_ADDRESS);
TDC_WIDE_KEY(MOBILE_DIAGNOSE_BY_USER);
TDC_WIDE_KEY(MOBILE_DIAGNOSE_CONNECT);
TDC_WIDE_KEY(MOBILE_DIAGNOSE_DHCP);
TDC_WIDE_KEY(MOBILE_DIAGNOSE_DEVICE);
TDC_WIDE_KEY(MOBILE_DIAGNOSE_DEVICE_EX);
TDC_WIDE_KEY(MOBILE_DIAGNOSE_DHCP_SERVER);
TDC_WIDE_KEY(MOBILE_DIAGNOSE_DOMAIN_NAME);
TDC_WIDE_KEY(MOBILE_DIAGNOSE_GATEWAY);
TDC_WIDE_KEY(MOBILE_DIAGNOSE_HOST);
TDC_WIDE_KEY(MOBILE_DIAGNOSE_HOST_NAME);
TDC_WIDE_KEY(MOBILE_DIAGNOSE_PRIMARY_WINS);
TDC_WIDE_KEY(MOBILE_DIAGNOSE_PROXY);
TDC_WIDE_KEY(MOBILE_DIAGNOSE_SECONDARY_WINS);
TDC_WIDE_KEY(MOBILE_DIAGNOSE_SIGNAL);
TDC_WIDE_KEY(MOBILE_DOWN_BYTES);
TDC_WIDE_KEY(MOBILE_FRIENDLY);
TDC_WIDE_KEY(MOBILE_IMEM);
TDC_WIDE_KEY(MOBILE_INFO);
TDC_WIDE_KEY(MOBILE_MESSAGE);
TDC_WIDE_KEY(MOBILE_MODE);
TDC_WIDE_KEY(MOBILE_MODEM_LINE);
TDC_WIDE_KEY(MOBILE_MODEM_LINES_TO_HOST);
TDC_WIDE_KEY(MOBILE_MODEM_NAME);
TDC_WIDE_KEY(MOBILE_PORT_FAULT);
TDC_WIDE_KEY(MOBILE_MODEM_SELECT);
TDC_WIDE_KEY(MOBILE_NET_COUNT);
TDC_WIDE_KEY(MOBILE_NET_SELECT);
TDC_WIDE_KEY(MOBILE_NET_STR);
TDC_WIDE_KEY(MOBILE_NETWORK);
TDC_WIDE_KEY(MOBILE_NUMBER);
TDC_WIDE_KEY(MOBILE_ON_RF);
TDC_WIDE_KEY(MOBILE_OPERATOR_CODE);
TDC_WIDE_KEY(MOBILE_OPERATOR_NAME);
TDC_WIDE_KEY(MOBILE_PASSWORD);
TDC_WIDE_KEY(MOBILE_PB_MAILLEN);
TDC_WIDE_KEY(MOBILE_PB_MAX_INDEX);
TDC_WIDE_KEY(MOBILE_PB_MIN_INDEX);
TDC_WIDE_KEY(MOBILE_PB_NAMELEN);
TDC_WIDE_KEY(MOBILE_PB_NUMLEN);
TDC_WIDE_KEY(MOBILE_PB_TOTAL);
TDC_WIDE_KEY(MOBILE_PB_USED);
TDC_WIDE_KEY(MOBILE_PIN);
TDC_WIDE_KEY(MOBILE_PIN_TRIES);
TDC_WIDE_KEY(MOBILE_PHONE_NUMBER);
TDC_WIDE_KEY(MOBILE_RAS_ENTRY_NAME);
TDC_WIDE_KEY(MOBILE_SIM_LOCK);
TDC_WIDE_KEY(MOBILE_SIM_KEEP);
TDC_WIDE_KEY(MOBILE_SMS_JOIN);
TDC_WIDE_KEY(MOBILE_SMS_JOIN_TIMEOUT);
TDC_WIDE_KEY(MOBILE_USSD_REQUEST);
TDC_WIDE_KEY(MOBILE_USSD_ANSWER);
TDC_WIDE_KEY(MOBILE_USSD_CANCEL);
TDC_WIDE_KEY(MOBILE_USSD_REPLY);
TDC_WIDE_KEY(MOBILE_USSD_STATE);
TDC_WIDE_KEY(MOBILE_LINK_LAYER);
TDC_WIDE_KEY(MOBILE_DEFAULT_ROUTE);
TDC_WIDE_KEY(MOBILE_IP_ADDRESS);
TDC_WIDE_KEY(MOBILE_DNS_SERVERS);
TDC_WIDE_KEY(MOBILE_SMS_CENTER);
TDC_WIDE_KEY(MOBILE_SMS_SERVICE_NUMBER);
TDC_WIDE_KEY(MOBILE_SMS_REPORT);
TDC_WIDE_KEY(MOBILE_SMS_REPORT_TO);
TDC_WIDE_KEY(MOBILE_SMS_REPORT_REFERENCE);
TDC_WIDE_KEY(MOBILE_SMS_REPORT_TIME);
TDC_WIDE_KEY(MOBILE_UP_BYTES);
TDC_WIDE_KEY(MOBILE_USER_NAME);
TDC_WIDE_KEY(MOBILE_USIM);
TDC_WIDE_KEY(MOBILE_VENDOR);
TDC_WIDE_KEY(NET_FIX_NAME);
#undef TDC_WIDE_KEY
#endif
