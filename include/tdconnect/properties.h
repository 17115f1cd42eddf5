// Property keys of the connection object, for C and C++ hosts and for the component itself.
// TDC_KEY_... are narrow (UTF-8) texts for the C interface; C++ code uses the wide KEY_...
// constants, so that a misspelt key is a compile error instead of a new property.
// docs/host-guide.md says for each key its type, who writes it, its meaning and default.
#pragma once

#define TDC_WIDE_TEXT_(text) L##text
#define TDC_WIDE_TEXT(text) TDC_WIDE_TEXT_(text)

#define TDC_KEY_MOBILE_2G_SIGNAL "Mobile2GSignal"
#define TDC_KEY_MOBILE_2G_STATUS "Mobile2GStatus"
#define TDC_KEY_MOBILE_3G_SIGNAL "Mobile3GSignal"
#define TDC_KEY_MOBILE_3G_STATUS "Mobile3GStatus"
#define TDC_KEY_MOBILE_APN "MobileApn"
#define TDC_KEY_MOBILE_AT_COMM "MobileAtComm"
#define TDC_KEY_MOBILE_BPS_BYTES "MobileBpsBytes"
#define TDC_KEY_MOBILE_CIMI "MobileCimi"
#define TDC_KEY_MOBILE_CONN_TIME "MobileConnTime"
#define TDC_KEY_MOBILE_CREG "MobileCreg"
#define TDC_KEY_MOBILE_DIAGNOSE_ADDRESS "MobileDiagnoseAddress"
#define TDC_KEY_MOBILE_DIAGNOSE_BY_USER "MobileDiagnoseByUser"
#define TDC_KEY_MOBILE_DIAGNOSE_CONNECT "MobileDiagnoseConnect"
#define TDC_KEY_MOBILE_DIAGNOSE_DHCP "MobileDiagnoseDHCP"
#define TDC_KEY_MOBILE_DIAGNOSE_DEVICE "MobileDiagnoseDevice"
#define TDC_KEY_MOBILE_DIAGNOSE_DEVICE_EX "MobileDiagnoseDeviceEx"
#define TDC_KEY_MOBILE_DIAGNOSE_DHCP_SERVER "MobileDiagnoseDhcpServer"
#define TDC_KEY_MOBILE_DIAGNOSE_DOMAIN_NAME "MobileDiagnoseDomainName"
#define TDC_KEY_MOBILE_DIAGNOSE_GATEWAY "MobileDiagnoseGateway"
#define TDC_KEY_MOBILE_DIAGNOSE_HOST "MobileDiagnoseHost"
#define TDC_KEY_MOBILE_DIAGNOSE_HOST_NAME "MobileDiagnoseHostName"
#define TDC_KEY_MOBILE_DIAGNOSE_PRIMARY_WINS "MobileDiagnosePrimaryWins"
#define TDC_KEY_MOBILE_DIAGNOSE_PROXY "MobileDiagnoseProxy"
#define TDC_KEY_MOBILE_DIAGNOSE_SECONDARY_WINS "MobileDiagnoseSecondaryWins"
#define TDC_KEY_MOBILE_DIAGNOSE_SIGNAL "MobileDiagnoseSignal"
#define TDC_KEY_MOBILE_DOWN_BYTES "MobileDownBytes"
#define TDC_KEY_MOBILE_FRIENDLY "MobileFriendly"
#define TDC_KEY_MOBILE_IMEM "MobileImem"
#define TDC_KEY_MOBILE_INFO "MobileInfo"
#define TDC_KEY_MOBILE_MESSAGE "MobileMessage"
#define TDC_KEY_MOBILE_MODE "MobileMode"
#define TDC_KEY_MOBILE_MODEM_NAME "MobileModemName"
#define TDC_KEY_MOBILE_NET_COUNT "MobileNetCount"
#define TDC_KEY_MOBILE_NET_SELECT "MobileNetSelect"
#define TDC_KEY_MOBILE_NET_STR "MobileNetStr"
#define TDC_KEY_MOBILE_NETWORK "MobileNetwork"
#define TDC_KEY_MOBILE_NUMBER "MobileNumber"
#define TDC_KEY_MOBILE_ON_RF "MobileOnRf"
#define TDC_KEY_MOBILE_PASSWORD "MobilePassword"
#define TDC_KEY_MOBILE_PB_MAILLEN "MobilePbMaillen"
#define TDC_KEY_MOBILE_PB_MAX_INDEX "MobilePbMaxIndex"
#define TDC_KEY_MOBILE_PB_MIN_INDEX "MobilePbMinIndex"
#define TDC_KEY_MOBILE_PB_NAMELEN "MobilePbNamelen"
#define TDC_KEY_MOBILE_PB_NUMLEN "MobilePbNumlen"
#define TDC_KEY_MOBILE_PB_TOTAL "MobilePbTotal"
#define TDC_KEY_MOBILE_PB_USED "MobilePbUsed"
#define TDC_KEY_MOBILE_PHONE_NUMBER "MobilePhoneNumber"
#define TDC_KEY_MOBILE_RAS_ENTRY_NAME "MobileRasEntryName"
#define TDC_KEY_MOBILE_SMS_CENTER "MobileSmsCenter"
#define TDC_KEY_MOBILE_SMS_SERVICE_NUMBER "MobileSmsServiceNumber"
#define TDC_KEY_MOBILE_UP_BYTES "MobileUpBytes"
#define TDC_KEY_MOBILE_USER_NAME "MobileUserName"
#define TDC_KEY_MOBILE_USIM "MobileUsim"
#define TDC_KEY_MOBILE_VENDOR "MobileVendor"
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

#ifdef __cplusplus
inline constexpr const wchar_t KEY_MOBILE_2G_SIGNAL[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_2G_SIGNAL);
inline constexpr const wchar_t KEY_MOBILE_2G_STATUS[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_2G_STATUS);
inline constexpr const wchar_t KEY_MOBILE_3G_SIGNAL[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_3G_SIGNAL);
inline constexpr const wchar_t KEY_MOBILE_3G_STATUS[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_3G_STATUS);
inline constexpr const wchar_t KEY_MOBILE_APN[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_APN);
inline constexpr const wchar_t KEY_MOBILE_AT_COMM[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_AT_COMM);
inline constexpr const wchar_t KEY_MOBILE_BPS_BYTES[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_BPS_BYTES);
inline constexpr const wchar_t KEY_MOBILE_CIMI[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_CIMI);
inline constexpr const wchar_t KEY_MOBILE_CONN_TIME[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_CONN_TIME);
inline constexpr const wchar_t KEY_MOBILE_CREG[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_CREG);
inline constexpr const wchar_t KEY_MOBILE_DIAGNOSE_ADDRESS[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_DIAGNOSE_ADDRESS);
inline constexpr const wchar_t KEY_MOBILE_DIAGNOSE_BY_USER[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_DIAGNOSE_BY_USER);
inline constexpr const wchar_t KEY_MOBILE_DIAGNOSE_CONNECT[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_DIAGNOSE_CONNECT);
inline constexpr const wchar_t KEY_MOBILE_DIAGNOSE_DHCP[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_DIAGNOSE_DHCP);
inline constexpr const wchar_t KEY_MOBILE_DIAGNOSE_DEVICE[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_DIAGNOSE_DEVICE);
inline constexpr const wchar_t KEY_MOBILE_DIAGNOSE_DEVICE_EX[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_DIAGNOSE_DEVICE_EX);
inline constexpr const wchar_t KEY_MOBILE_DIAGNOSE_DHCP_SERVER[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_DIAGNOSE_DHCP_SERVER);
inline constexpr const wchar_t KEY_MOBILE_DIAGNOSE_DOMAIN_NAME[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_DIAGNOSE_DOMAIN_NAME);
inline constexpr const wchar_t KEY_MOBILE_DIAGNOSE_GATEWAY[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_DIAGNOSE_GATEWAY);
inline constexpr const wchar_t KEY_MOBILE_DIAGNOSE_HOST[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_DIAGNOSE_HOST);
inline constexpr const wchar_t KEY_MOBILE_DIAGNOSE_HOST_NAME[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_DIAGNOSE_HOST_NAME);
inline constexpr const wchar_t KEY_MOBILE_DIAGNOSE_PRIMARY_WINS[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_DIAGNOSE_PRIMARY_WINS);
inline constexpr const wchar_t KEY_MOBILE_DIAGNOSE_PROXY[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_DIAGNOSE_PROXY);
inline constexpr const wchar_t KEY_MOBILE_DIAGNOSE_SECONDARY_WINS[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_DIAGNOSE_SECONDARY_WINS);
inline constexpr const wchar_t KEY_MOBILE_DIAGNOSE_SIGNAL[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_DIAGNOSE_SIGNAL);
inline constexpr const wchar_t KEY_MOBILE_DOWN_BYTES[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_DOWN_BYTES);
inline constexpr const wchar_t KEY_MOBILE_FRIENDLY[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_FRIENDLY);
inline constexpr const wchar_t KEY_MOBILE_IMEM[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_IMEM);
inline constexpr const wchar_t KEY_MOBILE_INFO[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_INFO);
inline constexpr const wchar_t KEY_MOBILE_MESSAGE[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_MESSAGE);
inline constexpr const wchar_t KEY_MOBILE_MODE[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_MODE);
inline constexpr const wchar_t KEY_MOBILE_MODEM_NAME[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_MODEM_NAME);
inline constexpr const wchar_t KEY_MOBILE_NET_COUNT[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_NET_COUNT);
inline constexpr const wchar_t KEY_MOBILE_NET_SELECT[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_NET_SELECT);
inline constexpr const wchar_t KEY_MOBILE_NET_STR[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_NET_STR);
inline constexpr const wchar_t KEY_MOBILE_NETWORK[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_NETWORK);
inline constexpr const wchar_t KEY_MOBILE_NUMBER[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_NUMBER);
inline constexpr const wchar_t KEY_MOBILE_ON_RF[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_ON_RF);
inline constexpr const wchar_t KEY_MOBILE_PASSWORD[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_PASSWORD);
inline constexpr const wchar_t KEY_MOBILE_PB_MAILLEN[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_PB_MAILLEN);
inline constexpr const wchar_t KEY_MOBILE_PB_MAX_INDEX[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_PB_MAX_INDEX);
inline constexpr const wchar_t KEY_MOBILE_PB_MIN_INDEX[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_PB_MIN_INDEX);
inline constexpr const wchar_t KEY_MOBILE_PB_NAMELEN[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_PB_NAMELEN);
inline constexpr const wchar_t KEY_MOBILE_PB_NUMLEN[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_PB_NUMLEN);
inline constexpr const wchar_t KEY_MOBILE_PB_TOTAL[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_PB_TOTAL);
inline constexpr const wchar_t KEY_MOBILE_PB_USED[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_PB_USED);
inline constexpr const wchar_t KEY_MOBILE_PHONE_NUMBER[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_PHONE_NUMBER);
inline constexpr const wchar_t KEY_MOBILE_RAS_ENTRY_NAME[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_RAS_ENTRY_NAME);
inline constexpr const wchar_t KEY_MOBILE_SMS_CENTER[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_SMS_CENTER);
inline constexpr const wchar_t KEY_MOBILE_SMS_SERVICE_NUMBER[] =
    TDC_WIDE_TEXT(TDC_KEY_MOBILE_SMS_SERVICE_NUMBER);
inline constexpr const wchar_t KEY_MOBILE_UP_BYTES[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_UP_BYTES);
inline constexpr const wchar_t KEY_MOBILE_USER_NAME[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_USER_NAME);
inline constexpr const wchar_t KEY_MOBILE_USIM[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_USIM);
inline constexpr const wchar_t KEY_MOBILE_VENDOR[] = TDC_WIDE_TEXT(TDC_KEY_MOBILE_VENDOR);
inline constexpr const wchar_t KEY_NET_FIX_NAME[] = TDC_WIDE_TEXT(TDC_KEY_NET_FIX_NAME);
#endif
