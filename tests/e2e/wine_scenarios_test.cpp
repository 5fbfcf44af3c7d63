// The automatic-capture scenarios against grab.exe under Wine, in a virtual desktop of an
// Xvfb of their own; the cache variable GRAB_WINDOWS_EXE names the program, and the tests
// are skipped without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "e2e/child_process.h"
#include "e2e/scenario_support.h"

#ifndef GRAB_WINDOWS_EXE
#define GRAB_WINDOWS_EXE ""
#endif

namespace e2e {
namespace {

// The suite set-up runs the script once and sorts its result lines by scenario; each test then
// only looks up its own entry.
class WineScenarios : public ::testing::Test {
  protected:
    // One run of grab.exe serves every scenario: starting Wine costs many seconds.
    static void SetUpTestSuite() {
        if (std::string(GRAB_WINDOWS_EXE).empty()) return;
        TempFolder work;
        const std::string resultsFile = work.path() + "/results";
        const std::string script =
            (std::filesystem::path(__FILE__).parent_path() / "wine_smoke.sh").string();
        ChildProcess run({"bash", script, GRAB_WINDOWS_EXE},
                         {"GRAB_WINE_RESULTS=" + resultsFile, "DISPLAY="});
        // Kept for the tests to assert, because the results file is read even after a run that
        // exceeded the 280 seconds.
        finished_ = run.waitForExit(280);
        std::ifstream in(resultsFile);
        for (std::string line; std::getline(in, line);) {
            const std::size_t name = line.find("Wine.");
            if (name == std::string::npos) continue;
            const std::size_t end = line.find(':', name);
            // The key runs from "Wine." up to the colon: in "ok Wine.Once: PASSED" it starts at 3,
            // the colon is at 12, and 9 characters give "Wine.Once". Without a colon the rest of
            // the line is the key. Lines with the same key are joined.
            results_[line.substr(name, end == std::string::npos ? end : end - name)] += line + "\n";
        }
    }

    void expectPassed(const std::string& scenario) {
        if (std::string(GRAB_WINDOWS_EXE).empty()) GTEST_SKIP() << "GRAB_WINDOWS_EXE is not set";
        ASSERT_TRUE(finished_) << "the Wine run did not end in time";
        // A scenario the run never reported gets an empty entry here, so it fails the PASSED check
        // instead of going unnoticed.
        const std::string& lines = results_[scenario];
        EXPECT_NE(lines.find("PASSED"), std::string::npos) << scenario << " did not pass";
        // One FAILED line is enough to fail a scenario that also has a PASSED line.
        EXPECT_EQ(lines.find("FAILED"), std::string::npos) << lines;
    }

    // Static, because the suite set-up runs before any fixture object exists.
    static bool finished_;
    static std::map<std::string, std::string> results_;
};

bool WineScenarios::finished_ = false;
std::map<std::string, std::string> WineScenarios::results_;

TEST_F(WineScenarios, MainWindowAppearsCentred) { expectPassed("Wine.MainWindowAppearsCentred"); }
TEST_F(WineScenarios, OnceSavesTheWholeScreenTwoSecondsLater) { expectPassed("Wine.Once"); }
TEST_F(WineScenarios, RepeatedCaptureWritesARisingSeriesUntilF11) { expectPassed("Wine.Repeated"); }
TEST_F(WineScenarios, MissingFolderShowsTheMessageAndWritesNothing) {
    expectPassed("Wine.MissingFolder");
}
TEST_F(WineScenarios, ActiveWindowSavesThatWindowWithItsFrame) {
    expectPassed("Wine.ActiveWindow");
}

}  // namespace
}  // namespace e2e
