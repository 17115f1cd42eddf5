// The connection object as a host sees it, and the factory.
#pragma once

#include "constants.h"
#include "export.h"
#include "sms_record.h"
#include "tibrane.h"
#include "types.h"
#include "vorn.h"

#include <string>

namespace conn {

// The host's connection operations. Each returns as soon as its request is posted; outcomes
// arrive as properties and notifications.
class IConnection : public virtual vorn::IObject {
public:
    virtual int Connect() = 0;
    virtual int Disconnect() = 0;
    virtual int OpenDevice() = 0;
    virtual int GetState() = 0;
    virtual int ReleaseDevice() = 0;
    virtual int ResumeDevice() = 0;
    virtual int Reserved() = 0;

protected:
    ~IConnection() = default;
};

} // namespace conn

class TDCONNECT_API INetDiagnose {
public:
    virtual ~INetDiagnose();
    // Posts a diagnosis run of the network (2 or 3); the connection returns 1.
    virtual int StartDiagnose(int nNetwork);
};

// The exported connection class. Its primary table carries, after the destructor and
// OnMessage, the operations of the connection object in slot order; the defaults here do
// nothing, the object that CreateConnectInterFace builds implements them.
class TDCONNECT_API INormalConnection : public virtual conn::IConnection,
                                        public vorn::TMessageThread,
                                        public CBaseManage,
                                        public INetDiagnose {
public:
    INormalConnection();
    INormalConnection(const INormalConnection& other);
    ~INormalConnection() override;

    int Connect() override = 0;
    int Disconnect() override = 0;
    int OpenDevice() override = 0;
    int GetState() override = 0;
    int ReleaseDevice() override;
    int ResumeDevice() override;
    int Reserved() override;

    // Primary-table operations of the connection, in slot order after OnMessage.
    virtual int Reserved(int, int);
    virtual int Reserved(int);
    virtual int Reserved(int, int, int);
    virtual int Reserved1(int);
    // Sends the text to every number of the list (digits, "*", "#", "+"; anything else
    // separates). The outcome arrives as CN_SMS_SENT (tried, accepted).
    virtual int SendSms(const wchar_t* pszNumbers, const wchar_t* pszText);
    // Reads the message at the modem storage index; it arrives as CN_SMS_STORED.
    virtual int ReadSms(int nStorageIndex);
    // Copies received message nIndex; -1 when there is none at that index.
    virtual int GetSms(int nIndex, std::wstring* pTo, std::wstring* pFrom, std::wstring* pText);
    virtual int Reserved2(int, int, int);
    virtual int Reserved3(int);
    virtual int Reserved(int, int, int, int, int);
    virtual int Reserved4(int, int, int);
    virtual int Reserved5(int);
    // Switches the radio off; -1 unless in standby.
    virtual int RadioOff();
    // Posts one line as if the modem had sent it; -1 for an empty line.
    virtual int OnModemLine(const char* pszLine);
    // Queues a raw AT command (narrow, below 1000 bytes, sent with CR LF); -1 when too long.
    virtual int QueueAtCommand(const char* pszCommand);
};

extern "C" {
// Builds a connection object with one reference; null when it cannot be allocated.
TDCONNECT_API INormalConnection* CreateConnectInterFace();
}

// The factory's type, for GetProcAddress / dlsym.
using CreateConnectInterFaceFn = INormalConnection* (*)();
