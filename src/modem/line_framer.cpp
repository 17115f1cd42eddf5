#include "modem/line_framer.h"

namespace tdc::modem {

bool CLineFramer::Push(unsigned char byValue) {
    // The line ended by the previous byte was the caller's until now.
    if (m_bLineDone) {
        m_strLine.clear();
        m_bLineDone = false;
    }
    if (m_bAfterCr) {
        m_bAfterCr = false;
        if (byValue == '\n') {
            return false; // CR LF: one line end, also when the two come in different reads
        }
    }
    if (byValue == '\r') {
        m_bAfterCr = true;
        if (m_eView == FramerView::ModemLine) {
            if (m_strLine.empty()) {
                return false;
            }
        } else if (m_strLine.size() < FRAMER_LINE_LIMIT) {
            m_strLine.push_back('\r');
        }
        m_bLineDone = true;
        return true;
    }
    if (byValue == '\n') {
        if (m_eView == FramerView::ModemLine && m_strLine.empty()) {
            return false; // a line that was only NULs
        }
        m_bLineDone = true;
        return true;
    }
    if (byValue == '\0') {
        return false;
    }
    if (m_strLine.size() < FRAMER_LINE_LIMIT) {
        m_strLine.push_back(static_cast<char>(byValue));
    }
    return false;
}

std::string_view CLineFramer::Pending() const {
    return m_bLineDone ? std::string_view() : std::string_view(m_strLine);
}

void CLineFramer::Reset() {
    m_strLine.clear();
    m_bLineDone = false;
    m_bAfterCr = false;
}

} // namespace tdc::modem
