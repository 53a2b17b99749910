// The diagnostics tool, run as a user would run it. Skipped when the tool was not built
// next to the tests (builds of the test programs alone).
#include "LinkTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace quorix;
using quorix::linktest::FakeHidraw;
using quorix::linktest::LoadDescriptor;

namespace {

// Looks for the tool two directories above the running test binary, under tools/quorix-hid. An
// empty result, when the link is unreadable or the file is missing, makes each test skip.
std::string ToolPath() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const auto tool = exe.parent_path().parent_path() / "tools" / "quorix-hid" / "quorix-hid";
    return std::filesystem::exists(tool) ? tool.string() : std::string();
}

// Runs the tool through the shell with stderr merged into stdout and reads until end of file. The
// exit code goes into status, or -1 if the process ended abnormally; if popen fails, status is
// left as it was and the output is empty.
std::string RunTool(const std::string& arguments, int* status = nullptr) {
    std::string output;
    FILE* pipe = ::popen((ToolPath() + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int rc = ::pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

// Removes every space and newline, including those inside string values, so expected JSON
// fragments must be written without them.
std::string Squeeze(std::string text) {  // JSON without blanks, for plain comparisons
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n') out.push_back(c);
    return out;
}

}  // namespace

// Exit codes used by the tool: 2 when the command word is missing, 0 on success. In the expected
// fragment, usage_page 12 is the consumer page 0x0C of collection 3.
TEST(QuorixHidTool, DescriptorAsJson) {
    if (ToolPath().empty()) GTEST_SKIP() << "quorix-hid not built";
    int status = -1;
    RunTool(std::string(QUORIX_SOURCE_DIR) + "/tests/link/data/vendor_interface.rdesc --json", &status);
    EXPECT_EQ(status, 2);  // the command word is missing
    const std::string json =
        Squeeze(RunTool("descriptor " + std::string(QUORIX_SOURCE_DIR) + "/tests/link/data/vendor_interface.rdesc --json", &status));
    EXPECT_EQ(status, 0);
    EXPECT_NE(json.find(R"("number":3,"reports":[{"bytes":3,"id":3,"type":"input"}],"usage":1,"usage_page":12)"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"({"bytes":64,"id":4,"type":"output"})"), std::string::npos) << json;
}

// The last item, 0x26, announces two data bytes but only one follows. The tool must exit with 1
// and say "truncated". The temporary file is unlinked before the checks, so it is removed even
// when they fail.
TEST(QuorixHidTool, RejectedDescriptorFails) {
    if (ToolPath().empty()) GTEST_SKIP() << "quorix-hid not built";
    char path[] = "/tmp/quorix-rdesc-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    const uint8_t truncated[] = {0x05, 0x01, 0x26, 0xFF};
    ASSERT_EQ(::write(fd, truncated, sizeof truncated), ssize_t(sizeof truncated));
    ::close(fd);
    int status = -1;
    const std::string out = RunTool(std::string("descriptor ") + path, &status);
    ::unlink(path);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("truncated"), std::string::npos) << out;
}

// Three fake hidraw nodes cover a used interface, an unused interface and a foreign vendor. The
// listing must explain each match or refusal. In the JSON, product_id 20763 is 0x511B in decimal.
TEST(QuorixHidTool, ListSaysWhatMatches) {
    if (ToolPath().empty()) GTEST_SKIP() << "quorix-hid not built";
    FakeHidraw fake;
    fake.AddNode(0, 0x320F, 0x511B, 0, LoadDescriptor("boot_keyboard"));
    fake.AddNode(1, 0x320F, 0x511B, 1, LoadDescriptor("vendor_interface"));
    fake.AddNode(2, 0x046D, 0xC077, 0, LoadDescriptor("mouse"));
    int status = -1;
    const std::string text = RunTool("list --sysfs " + fake.Root(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(text.find("row 0: wired keyboard, command collection"), std::string::npos) << text;
    EXPECT_NE(text.find("row 1: wired keyboard, notification collection"), std::string::npos) << text;
    EXPECT_NE(text.find("interface 0 is not used"), std::string::npos) << text;
    EXPECT_NE(text.find("vendor 0x046d is not a supported vendor"), std::string::npos) << text;
    const std::string json = Squeeze(RunTool("list --json --sysfs " + fake.Root()));
    EXPECT_NE(json.find(R"("path":"/dev/hidraw1&vid_320f&pid_511b&mi_01&col04","product_id":20763,"reason":"row0)"),
              std::string::npos)
        << json;
}
