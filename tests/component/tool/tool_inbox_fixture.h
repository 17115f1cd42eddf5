// The program against the simulator with an inbox of the test's own: the arguments of a command
// on the simulator's AT port at a fast clock and that inbox, the inbox as `sms list --json`
// lists it, and one-part messages to store on the simulated SIM.
#pragma once

#include "deliver_pdu.h"
#include "tool_run.h"

#include <modemsim/modemsim.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tdtooltest {

// A one-part DELIVER from the sender with the text (the builder's fixed time stamp).
inline std::string Deliver(const std::string& strFrom, const std::wstring& strText) {
    std::string strPdu;
    std::string strError;
    EXPECT_TRUE(tdtool::BuildDeliverPdu("+8613800100500", strFrom, strText, &strPdu, &strError))
        << strError;
    return strPdu;
}

class TInboxDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_sim.Start()); }
    std::vector<std::string> Device(std::vector<std::string> vecArgs) const {
        for (const std::string& strArg :
             {std::string("--port"), m_sim.AtPath(), std::string("--time-scale"), std::string("20"),
              std::string("--inbox"), InboxPath()}) {
            vecArgs.push_back(strArg);
        }
        return vecArgs;
    }
    std::string InboxPath() const { return (m_dir / "inbox.sqlite").string(); }
    // The inbox as `sms list --json` gives it.
    nlohmann::json Listed() {
        TToolRun list({"sms", "list", "--json", "--inbox", InboxPath()});
        EXPECT_EQ(list.Wait(), 0) << list.Report();
        const nlohmann::json listed = nlohmann::json::parse(list.Out(), nullptr, false);
        EXPECT_TRUE(listed.is_object()) << list.Report();
        return listed.is_object() ? listed["messages"] : nlohmann::json::array();
    }

    TTempDir m_dir;
    modemsim::Simulator m_sim;
};

} // namespace tdtooltest
