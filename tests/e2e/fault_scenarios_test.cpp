// The real program when its process is hit from outside: killed in the middle of saving,
// sharing a folder with a second one, ended by a signal, or left without its X server.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "e2e/linux_grab.h"
#include "e2e/scenario_support.h"
#include "e2e/x_input.h"
#include "e2e/x_session.h"

namespace e2e {
namespace {

bool isCaptureName(const std::string& name) {
    static const std::regex capture(R"(Vorlik_Cap_\d+\.bmp)");
    return std::regex_match(name, capture);
}

std::uint32_t le32(const unsigned char* bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Empty for a whole 24-bit BMP of the screen's size, else what is wrong with the file.
std::string flawOf(const std::string& path) {
    constexpr int kWidth = XSession::kWidth, kHeight = XSession::kHeight;
    const std::size_t size = 54 + ((kWidth * 3 + 3) & ~3) * static_cast<std::size_t>(kHeight);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return "cannot be read";
    if (static_cast<std::size_t>(info.st_size) != size) {
        return "has " + std::to_string(info.st_size) + " bytes, not " + std::to_string(size);
    }
    unsigned char header[54];
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return "has no header";
    const bool valid = header[0] == 'B' && header[1] == 'M' && le32(header + 2) == size &&
                       le32(header + 10) == 54 && static_cast<int>(le32(header + 18)) == kWidth &&
                       std::abs(static_cast<std::int32_t>(le32(header + 22))) == kHeight &&
                       header[28] == 24 && le32(header + 30) == 0;
    return valid ? "" : "has a wrong header";
}

// Every capture file in the folder is whole; returns how many there are.
std::size_t expectWholeCaptures(const TempFolder& folder) {
    std::size_t captures = 0;
    for (const auto& name : folder.files()) {
        if (!isCaptureName(name)) continue;
        ++captures;
        const std::string flaw = flawOf(folder.slash() + name);
        EXPECT_EQ(flaw, "") << name << " " << flaw;
    }
    return captures;
}

std::size_t captureCount(const TempFolder& folder) {
    std::size_t count = 0;
    for (const auto& name : folder.files()) count += isCaptureName(name);
    return count;
}

void storeSettings(const std::string& home, const std::string& entries) {
    std::filesystem::create_directories(home + "/.config/Vorlik");
    std::ofstream(home + "/.config/Vorlik/Vorlik_grab.ini") << "[Form1]\n" << entries;
}

std::string repeatedWholeScreen(const TempFolder& out) {
    return "Check1=1\nText1=5\nOp0=true\nP=" + out.slash() + "\nChOp=0\n";
}

// Bytes the process has passed to write calls so far.
long bytesWritten(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string line;
    while (std::getline(io, line)) {
        if (line.rfind("wchar:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Each name published in the folder: a rename or link onto a capture name, or a capture file
// written in place.
class PublishedNames {
  public:
    explicit PublishedNames(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
        inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CREATE | IN_CLOSE_WRITE);
    }
    ~PublishedNames() { close(fd_); }
    // How often each capture name was published, from the events so far.
    const std::map<std::string, int>& counts() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && isCaptureName(event->name)) ++counts_[event->name];
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return counts_;
    }

  private:
    int fd_;
    std::map<std::string, int> counts_;
};

class FaultScenarios : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { session_ = new XSession(); }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override { input_ = std::make_unique<XInput>(session_->display()); }

    void click(LinuxGrab& grab, const ControlPlace& control, bool nearLeft = false) {
        int x = 0, y = 0;
        pointOf(session_->clientRect(grab.mainWindow()), control, nearLeft, x, y);
        input_->click(x, y);
    }
    // Starts repeated capture from the stored settings; returns once the window is hidden.
    void startRepeated(LinuxGrab& grab) {
        click(grab, place::Command2);
        ASSERT_TRUE(waitFor(kEventually, [&] { return !session_->isViewable(grab.mainWindow()); }))
            << "repeated capture did not start";
    }

    static XSession* session_;
    std::unique_ptr<XInput> input_;
};

XSession* FaultScenarios::session_ = nullptr;

// Killed at different moments of the loop, which spends most of its time saving: no capture
// name ever holds a part of a file, and nothing else is left behind (the files being written
// have no name yet).
TEST_F(FaultScenarios, KilledWhileSavingLeavesOnlyWholeCaptures) {
    TempFolder home, out;
    storeSettings(home.path(), repeatedWholeScreen(out));
    for (const int afterMs : {0, 7, 130, 450}) {
        SCOPED_TRACE("killed " + std::to_string(afterMs) + " ms after the first file");
        LinuxGrab grab;
        grab.start(*session_, home.path());
        const std::size_t before = captureCount(out);
        startRepeated(grab);
        ASSERT_TRUE(waitFor(kEventually, [&] { return captureCount(out) > before; }))
            << "nothing saved";
        sleepMs(afterMs);
        ASSERT_EQ(kill(grab.pid(), SIGKILL), 0);
        EXPECT_EQ(grab.waitForExit(5), 128 + SIGKILL);
    }
    EXPECT_GT(expectWholeCaptures(out), 4u);
    for (const auto& name : out.files()) EXPECT_TRUE(isCaptureName(name)) << name << " is left";
}

// Two programs repeat their captures into one folder at once: each name is published once,
// so neither ever replaces a file of the other, and every file is whole.
TEST_F(FaultScenarios, TwoProgramsSavingIntoOneFolderNeverShareAName) {
    TempFolder firstHome, secondHome, out;
    storeSettings(firstHome.path(), repeatedWholeScreen(out));
    storeSettings(secondHome.path(), repeatedWholeScreen(out));
    PublishedNames published(out.path());
    LinuxGrab first, second;
    first.start(*session_, firstHome.path());
    startRepeated(first);
    second.start(*session_, secondHome.path());
    startRepeated(second);
    const long firstBefore = bytesWritten(first.pid());
    const long secondBefore = bytesWritten(second.pid());
    // Both really save at once: each writes many whole screens while the other goes on. A
    // loaded machine only takes longer to get there.
    const long screen = 3L * XSession::kWidth * XSession::kHeight;
    const auto wrote = [&](LinuxGrab& grab, long before) {
        return bytesWritten(grab.pid()) - before > 10 * screen;
    };
    EXPECT_TRUE(waitFor(kEventually,
                        [&] { return wrote(first, firstBefore) && wrote(second, secondBefore); }))
        << "first wrote " << bytesWritten(first.pid()) - firstBefore << ", second "
        << bytesWritten(second.pid()) - secondBefore << " bytes, not ten screens each";
    // A stop signal ends repeated capture as well, soon, however much the disk still has to
    // write back.
    for (LinuxGrab* grab : {&first, &second}) {
        ASSERT_EQ(kill(grab->pid(), SIGTERM), 0);
        // Saving waits behind the disk's write-back of the captures on a busy machine.
        EXPECT_EQ(grab->waitForExit(20), 0);
    }
    EXPECT_EQ(first.storedSetting("Form1", "Check1"), "1");

    std::size_t publications = 0;
    for (const auto& [name, count] : published.counts()) {
        publications += count;
        EXPECT_EQ(count, 1) << name << " was published " << count << " times";
    }
    const std::size_t files = expectWholeCaptures(out);
    EXPECT_EQ(files, publications) << "a capture was replaced";
    EXPECT_GT(files, 20u);
}

// SIGTERM and SIGINT close the main window as its close button does: the settings are
// saved and the program ends by itself.
TEST_F(FaultScenarios, StopSignalsSaveTheSettings) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        TempFolder home;
        LinuxGrab grab;
        grab.start(*session_, home.path());
        click(grab, place::Check1, true);
        sleepMs(200);
        ASSERT_EQ(kill(grab.pid(), signal), 0);
        EXPECT_EQ(grab.waitForExit(20), 0);
        EXPECT_EQ(grab.storedSetting("Form1", "Check1"), "1");
    }
}

std::string readAll(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The X server ends under a running program: it ends too, soon, by itself (no signal, no
// core), with one line about it, and the setting changed just before is kept.
TEST(FaultScenariosOwnServer, LostDisplayEndsTheProgramWithTheSettingsSaved) {
    TempFolder home;
    const std::string errors = home.slash() + "stderr.txt";
    auto session = std::make_unique<XSession>();
    XInput input(session->display());
    LinuxGrab grab;
    grab.setErrorFile(errors);
    grab.start(*session, home.path());
    int x = 0, y = 0;
    pointOf(session->clientRect(grab.mainWindow()), place::Check1, true, x, y);
    input.click(x, y);
    sleepMs(200);
    session->killServer();

    const int status = grab.waitForExit(5);
    EXPECT_NE(status, -1) << "still running without its display";
    EXPECT_LT(status, 128) << "ended by signal " << status - 128;
    EXPECT_NE(status, 0) << "a lost display is not a normal end";
    const std::string message = readAll(errors);
    EXPECT_NE(message.find("the X display was lost"), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_EQ(grab.storedSetting("Form1", "Check1"), "1");
}

}  // namespace
}  // namespace e2e
