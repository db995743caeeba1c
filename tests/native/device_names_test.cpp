// Records from other workstations may name a device as their overflow text file or
// attachment copy. The mail tool reads such a folder, given by a host path, without
// ever opening the device: natively and, as core_tests.exe, under Wine, where a
// port is a real device of the host and reading it waits for ever.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "nw_test_support.h"
#include "store/mail_message.h"

namespace {

std::string recordNaming(const std::string& overflow, const std::string& attachment) {
    MAILMESSAGE r{};
    r.date = {26, 1, 2, 3, 4};
    r.status = STATUS_UNREAD;
    r.registered = REGISTERED_NO;
    std::memcpy(r.subject.data(), "Devices", 7);
    std::memcpy(r.user.data(), "MALLORY", 7);
    std::memcpy(r.host.data(), "CORP", 4);
    r.overflow_mark() = OVERFLOW_MARK;
    std::memcpy(r.overflow_name(), overflow.data(), std::min(overflow.size(), OVERFLOW_NAME_CHARS));
    std::memcpy(r.attachment_name.data(), attachment.data(), std::min(attachment.size(), MAILBOX_NAME_CHARS));
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

}  // namespace

TEST(DeviceNames, TheMailToolNeverOpensADeviceARecordNames) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"COM1", "AUX"}, {"com1.txt", "LPT1"}, {"NUL", "CON"}, {"AUX.DAT", "PRN .X"}, {"COM0", "CONIN$"},
    };
    nwtest::TempRoot dir("devices");
    const std::string folder = dir.path + "/MAIL.DAT";
    {
        std::ofstream out(folder, std::ios::binary);
        for (const auto& [overflow, attachment] : names) out << recordNaming(overflow, attachment);
    }
    // Far longer than the tool takes; a tool reading a port would never end.
    constexpr int kStallLimitMs = 60000;
    std::vector<std::vector<std::string>> runs{{"dump", folder}};
    for (std::size_t p = 0; p < names.size(); ++p) runs.push_back({"show", folder, std::to_string(p)});
    for (const auto& args : runs) {
        std::vector<std::string> argv{nwtest::toolPath("vlmail")};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = nwtest::Process(argv, {}).waitAtMost(kStallLimitMs);
        const std::string what = args[0] + (args.size() > 2 ? " " + args[2] : "");
        ASSERT_NE(r.exitCode, nwtest::Process::kKilled) << what << " waited on a device";
        EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.err;
        EXPECT_NE(r.out.find("Devices"), std::string::npos) << what << "\n" << r.out;
        if (args[0] == "show") {
            EXPECT_NE(r.err.find("is missing"), std::string::npos) << what << "\n" << r.err;
        }
    }
}
