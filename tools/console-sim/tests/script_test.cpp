// The script's USB service lines: what they ask for, and the lines that are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim_script.h"
#include "support/odj_test_root.h"

namespace sim_script_test {
namespace {

class SimScriptLines : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        write_file(root() + "/scripts/host.status", std::string(28, '\0'));
    }
    // The script as if read from <root>/scripts/run.script.
    bool parse(const std::string &text, std::vector<SimCommand> &out) const {
        return sim_script_parse(root() + "/scripts/run.script", text, out);
    }
};

TEST_F(SimScriptLines, TheUsbServiceLinesSayWhatTheServiceDoes) {
    std::vector<SimCommand> commands;
    ASSERT_TRUE(
        parse("usb-status host.status\n"
              "usb-status " +
                  root() +
                  "/scripts/host.status\n"
                  "usb-status-remove\n"
                  "usb-answer\n",
              commands));
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].kind, SimCommand::USB_STATUS);
    EXPECT_TRUE(std::filesystem::equivalent(commands[0].name, root() + "/scripts/host.status"));  // beside the script
    EXPECT_EQ(commands[1].kind, SimCommand::USB_STATUS);
    EXPECT_EQ(commands[1].name, root() + "/scripts/host.status");
    EXPECT_EQ(commands[2].kind, SimCommand::USB_STATUS_REMOVE);
    EXPECT_EQ(commands[3].kind, SimCommand::USB_ANSWER);
    EXPECT_EQ(commands[3].line, 4);
}

TEST_F(SimScriptLines, BadUsbServiceLinesAreRefused) {
    const char *bad[] = {
        "usb-status",                    // no file
        "usb-status host.status extra",  // two
        "usb-status missing.status",     // not there
        "usb-status .",                  // a folder, not a file
        "usb-status-remove now",         // takes nothing
        "usb-answer host.status",        // takes nothing
        "usb-state host.status",         // no such command
    };
    for (const char *line : bad) {
        std::vector<SimCommand> commands;
        EXPECT_FALSE(parse(std::string(line) + "\n", commands)) << line;
    }
}

}  // namespace
}  // namespace sim_script_test
