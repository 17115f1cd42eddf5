// Line assembly: the bytes the serial port posts become modem lines for the worker thread.
#include "connection/td_connection.h"
#include "modem/serial_port.h"

#include <cstring>

// PM_RX_CHAR from the port, one byte at a time, framed in the parser's view: CR and NUL are
// dropped and LF ends a line, so the parser never sees a line end and never an empty line:
// "\r\nOK\r\n" gives the one line OK. Bytes 0x80-0xFF arrive sign-extended; the low 8 bits
// are the byte.
int TTdConnection::ProcessMsg(int nMsg, int wParam, int lParam) {
    (void)lParam;
    if (nMsg != PM_RX_CHAR) {
        return 0;
    }
    if (m_framerModemLines.Push(static_cast<unsigned char>(wParam & 0xFF))) {
        OnModemLine(m_framerModemLines.Line().c_str());
    }
    return 0;
}

// One line to the worker thread as TM_MODEM_STRING with the object's post mark; the handler
// frees the copy (and only a copy that carries the mark). The lines are the worker's bounded
// stream: while its backlog is full this waits (on the port's delivery thread), the port's
// backlog fills behind it and its reader stops reading, so a modem that outpaces the parser is
// held back by the tty instead of filling the memory.
int TTdConnection::OnModemLine(const char* pszLine) {
    if (pszLine == nullptr || *pszLine == '\0') {
        return -1;
    }
    const std::size_t nLength = std::strlen(pszLine);
    char* pszCopy = new char[nLength + 1];
    std::memcpy(pszCopy, pszLine, nLength + 1);
    if (!PostThreadMessageWait(TM_MODEM_STRING, reinterpret_cast<tdc::MsgWParam>(pszCopy),
                               m_nOwnPostMark)) {
        delete[] pszCopy; // the worker is stopping: nobody would free it
    }
    return 0;
}
