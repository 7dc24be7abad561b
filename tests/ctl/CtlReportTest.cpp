// auralis-ctl report: after a link session with virtual earbuds, the archive holds the doctor's
// findings, versions, the system, the logs, the settings without secrets and the session's
// frames; a place it cannot write to fails cleanly.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "tests/common/ChildProcess.h"
#include "tests/common/TestSandbox.h"
#include "tests/ctl/RunCtl.h"
#include "tests/integration/SimNeighbourhood.h"

namespace {

namespace fs = std::filesystem;
using ctl_test::runCtl;
using nlohmann::json;

const char* const kPlus = "70:5A:B6:01:4F:2A";

std::string readFile(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path unpack(const fs::path& archive) {
    const fs::path folder = testing_support::makeTempFolder("unpacked");
    const auto run = testing_support::runProgram(
        {"tar", "-xzf", archive.string(), "-C", folder.string()}, {.searchPath = true});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return folder;
}

TEST(CtlReportTest, ArchiveHoldsTheSessionsFramesAndSettingsWithoutSecrets) {
    integration::SimNeighbourhood sim(json::array(
        {{{"address", kPlus}, {"name", "Auralis+ (4F2A)"}, {"state", {{"batteryLeft", 77}}}}}));
    ASSERT_TRUE(sim.started());
    testing_support::ScopedEnv socket("AURALIS_SIM_SOCKET", sim.socket().string());
    const fs::path config = std::getenv("AURALIS_CONFIG_DIR");
    fs::create_directories(config);
    std::ofstream(config / "setting.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting>\n  <Section name=\"Update\">\n"
           "    <Item key=\"ServerUrl\" value=\"https://me:hunter2@updates.example/v1?sig=abc\"/>\n"
           "    <Item key=\"ApiToken\" value=\"s3cr3t\"/>\n"
           "    <Item key=\"LastVersion\" value=\"1.0.1\"/>\n  </Section>\n</Setting>\n";

    const ctl_test::Run status = runCtl({"--backend", "sim", "status", kPlus});
    ASSERT_EQ(status.exitCode, 0) << status.err;

    const fs::path archive = testing_support::makeTempFolder("report") / "r.tar.gz";
    const ctl_test::Run report = runCtl({"--json", "report", archive.string()});
    ASSERT_EQ(report.exitCode, 0) << report.err;
    const json answer = json::parse(report.out);
    EXPECT_EQ(answer["event"], "report");
    EXPECT_EQ(answer["path"], archive.string());
    EXPECT_EQ(answer["bytes"].get<std::uintmax_t>(), fs::file_size(archive));
    struct stat info {};
    ASSERT_EQ(::stat(archive.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "logs and settings are the user's own";

    const fs::path folder = unpack(archive);
    std::vector<std::string> contents = answer["contents"];
    for (const char* name : {"doctor.json", "versions.txt", "system.txt", "logs/auralis-ctl.log",
                             "frames/auralis-ctl.frames.txt", "settings/setting.xml"}) {
        EXPECT_NE(std::find(contents.begin(), contents.end(), name), contents.end()) << name;
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    }
    const std::string frames = readFile(folder / "frames/auralis-ctl.frames.txt");
    EXPECT_NE(frames.find(std::string("\"Auralis+ (4F2A)\" ") + kPlus), std::string::npos);
    EXPECT_NE(frames.find(" SENT "), std::string::npos) << frames.substr(0, 400);
    EXPECT_NE(frames.find(" RECV "), std::string::npos) << frames.substr(0, 400);
    // The earbuds' first report arrives whole: a second-generation status report.
    EXPECT_NE(frames.find(": fd "), std::string::npos) << frames.substr(0, 400);

    const std::string settings = readFile(folder / "settings/setting.xml");
    EXPECT_EQ(settings.find("hunter2"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("sig=abc"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("s3cr3t"), std::string::npos) << settings;
    EXPECT_NE(settings.find("https://updates.example/v1"), std::string::npos) << settings;
    EXPECT_NE(settings.find("value=\"1.0.1\""), std::string::npos) << settings;

    const std::string doctor = readFile(folder / "doctor.json");
    EXPECT_NE(doctor.find("\"check\":\"bluez\""), std::string::npos);
    EXPECT_NE(doctor.find("\"event\":\"summary\""), std::string::npos);
}

TEST(CtlReportTest, AFolderThatCannotBeWrittenFailsWithoutLeavingPieces) {
    const fs::path missing = testing_support::makeTempFolder("report") / "no" / "such" / "r.tgz";
    const ctl_test::Run report = runCtl({"--json", "report", missing.string()});
    EXPECT_EQ(report.exitCode, 1);
    EXPECT_NE(report.out.find("\"error\""), std::string::npos) << report.out;
    EXPECT_FALSE(fs::exists(missing.parent_path()));
}

}  // namespace
