// The channel between copies on a real socket: a later start's action reaches the first copy,
// starts at the same moment never both listen, and what is not a request changes nothing.
#include "platform/qt/copy_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <vector>

namespace {

using app::Action;
using qt::CopyChannel;

// Runs the event loop until condition holds or 10 s pass.
bool serveUntil(const std::function<bool()>& condition) {
    // The steady clock keeps the limit at 10 s even if the wall clock is set meanwhile, and a
    // condition that already holds returns true without running the loop.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The channel is served only while the test thread runs serveUntil, so whatever waits for its
// answer has to run on another thread. performed_ needs no lock, since actions are added from that
// same event loop.
class CopyChannelTest : public ::testing::Test {
  protected:
    CopyChannelTest() {
        std::random_device random;
        // Two random numbers keep parallel runs apart. The names stay short because sun_path holds
        // about a hundred bytes and the snprintf calls below would cut off a longer path.
        folder_ = std::filesystem::temp_directory_path() /
                  ("grab-channel-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directory(folder_);
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
        path_ = (folder_ / "grab-test.socket").string();
    }
    ~CopyChannelTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // The first copy, serving into performed.
    std::unique_ptr<CopyChannel> first() {
        CopyChannel::Claim claim = CopyChannel::claim(path_, Action::Show);
        EXPECT_FALSE(claim.handedOver);
        // The callback holds this, so the channel has to be gone before the fixture is; the tests
        // keep it in a local, which is destroyed first.
        if (claim.channel) claim.channel->serve([this](Action a) { performed_.push_back(a); });
        return std::move(claim.channel);
    }
    // A later start on a thread of its own, while this one serves.
    std::future<CopyChannel::Claim> later(Action action) {
        // With a deferred launch wait_for would never report ready, and get would run claim on the
        // very thread that has to serve it.
        return std::async(std::launch::async,
                          [this, action] { return CopyChannel::claim(path_, action); });
    }
    // A raw client writing bytes and reading what comes back until the channel closes.
    std::string rawRequest(const std::string& bytes) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the whole test program.
        EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
        // Only the sending half closes: the channel sees the end of the input, by which it can
        // tell that no line end will follow "region", and can still answer.
        shutdown(fd, SHUT_WR);
        std::atomic<bool> closed = false;
        std::string answer;
        // read blocks, so it gets a thread while this one serves. answer has no lock and is looked
        // at only after reader.wait().
        auto reader = std::async(std::launch::async, [&] {
            char buffer[64];
            ssize_t n = 0;
            while ((n = read(fd, buffer, sizeof buffer)) > 0) answer.append(buffer, n);
            closed = true;
        });
        EXPECT_TRUE(serveUntil([&] { return closed.load(); })) << "the channel kept it open";
        reader.wait();
        close(fd);
        return answer;
    }

    std::filesystem::path folder_;
    std::string path_;
    std::vector<Action> performed_;
};

TEST_F(CopyChannelTest, ALaterStartHandsItsActionToTheFirstCopy) {
    auto channel = first();
    ASSERT_TRUE(channel);
    for (Action action : {Action::Region, Action::Toggle, Action::Once, Action::Show}) {
        auto start = later(action);
        ASSERT_TRUE(serveUntil(
            [&] { return start.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_TRUE(start.get().handedOver);
        // Performed from the event loop once the start has its answer.
        EXPECT_TRUE(serveUntil([&] { return !performed_.empty(); }));
        EXPECT_EQ(performed_, std::vector<Action>{action});
        performed_.clear();
    }
}

TEST_F(CopyChannelTest, StartsAtTheSameMomentMakeOneCopy) {
    std::vector<std::future<CopyChannel::Claim>> starts;
    for (int i = 0; i < 6; ++i) starts.push_back(later(Action::Show));
    std::unique_ptr<CopyChannel> channel;
    int handedOver = 0;
    ASSERT_TRUE(serveUntil([&] {
        for (auto& start : starts) {
            // get leaves a future invalid, so a start counted in an earlier round is skipped here.
            if (!start.valid() ||
                start.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                continue;
            }
            CopyChannel::Claim claim = start.get();
            if (claim.handedOver) ++handedOver;
            if (claim.channel) {
                EXPECT_FALSE(channel) << "two copies listen";
                channel = std::move(claim.channel);
                // Serving begins in this same round, as other starts may still be waiting for
                // their answers inside claim.
                channel->serve([this](Action a) { performed_.push_back(a); });
            }
        }
        // Six starts end as 5 + 1. Two listeners would give at most 4 + 1 = 5, and the wait would
        // run into its limit.
        return handedOver + (channel ? 1 : 0) == static_cast<int>(starts.size());
    }));
    EXPECT_EQ(handedOver, 5);
}

TEST_F(CopyChannelTest, TheSocketOfACopyThatDiedIsTakenOver) {
    // Bound and never listened on, as a killed copy leaves its socket file.
    const int dead = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // close leaves the socket file on disk, so a plain bind to the same path would fail with the
    // address in use.
    close(dead);
    EXPECT_TRUE(first());
}

TEST_F(CopyChannelTest, WhatIsNotARequestIsDroppedAndTheChannelGoesOn) {
    auto channel = first();
    ASSERT_TRUE(channel);
    EXPECT_EQ(rawRequest("sideways\n"), "");
    EXPECT_EQ(rawRequest(std::string(200, 'x')), "");
    EXPECT_EQ(rawRequest("region"), "") << "no line end";
    EXPECT_EQ(rawRequest("toggle\n"), "done\n");
    // Only the one request there was.
    EXPECT_TRUE(serveUntil([&] { return !performed_.empty(); }));
    EXPECT_EQ(performed_, std::vector<Action>{Action::Toggle});
}

TEST_F(CopyChannelTest, TheChannelLivesOnlyInAFolderOfTheUsersOwn) {
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    // The colon and the slashes of a display name become underscores, so the name stays a single
    // file in the folder: "wayland-/run/x" gives "grab-wayland-_run_x.socket".
    EXPECT_EQ(qt::channelPath("x11-:0"), (folder_ / "grab-x11-_0.socket").string());
    EXPECT_EQ(qt::channelPath("wayland-/run/x"), (folder_ / "grab-wayland-_run_x.socket").string());
    std::filesystem::permissions(folder_, std::filesystem::perms::all);
    EXPECT_THROW(qt::channelPath("x11-:0"), std::runtime_error);
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
