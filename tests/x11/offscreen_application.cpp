// The one QApplication of the robustness tests, on Qt's offscreen platform, so no display is
// needed. It lives from before the first test to after the last, and ends before the exit
// handlers run, while Qt's own globals (the input devices among them) still exist.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <memory>

namespace robust {
namespace {

class OffscreenApplication : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        application_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { application_.reset(); }

  private:
    int argc_ = 1;
    char name_[sizeof("grab_robustness_tests")] = "grab_robustness_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new OffscreenApplication);

}  // namespace
}  // namespace robust
