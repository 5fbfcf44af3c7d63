// The main window on the fake runtime with a small screen of known pixels, hooks a test can
// press keys into, a memory store, scripted pickers and a save folder on disk.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "about/system_about.h"
#include "app/form1.h"
#include "app/services.h"
#include "capture/file_store.h"
#include "capture/front_buffer.h"
#include "capture/screen_source.h"
#include "fakes/fake_hooks.h"
#include "fakes/fake_runtime.h"
#include "fakes/memory_store.h"
#include "fakes/scripted_pickers.h"
#include "forms/failure.h"

namespace app_test {

// The fake runtime with timers that can be refused, as a system out of timers does.
class TestRuntime : public fakes::FakeRuntime {
  public:
    forms::TimerId startTimer(int ms, bool repeating, std::function<void()> callback) override {
        // The throw comes before the base class is reached, so a refused timer is not registered
        // with the fake runtime.
        if (failTimers) throw forms::Failure("no timer left");
        return FakeRuntime::startTimer(ms, repeating, std::move(callback));
    }
    bool failTimers = false;
};

// A screen of one colour; the desktop is window 1, the active window 2.
class PlainScreen : public capture::ScreenSource {
  public:
    forms::NativeHandle desktopWindow() override { return 1; }
    forms::NativeHandle foregroundWindow() override { return foreground; }
    capture::WindowRect primaryMonitor() override { return {0, 0, 1280, 1024}; }
    capture::WindowRect virtualScreen() override { return {0, 0, 1280, 1024}; }
    capture::WindowRect windowRect(forms::NativeHandle window) override {
        // Window 2 is the default foreground window and has a rectangle of its own. Other handles,
        // the desktop included, get a value-initialised one.
        if (window == 2) return {4, 4, 20, 16};
        return {};
    }
    // The source window, the DC kind and the origin are ignored, so a test can check the size and
    // colour of a copy but not where it was taken from.
    void copy(forms::NativeHandle, capture::DcKind, int, int, int width, int height,
              capture::Picture& picture) override {
        // Counted before the failure check, so a refused copy also raises the count.
        ++copies;
        if (failCopy) throw forms::Failure("the screen cannot be read");
        picture.resize(width, height);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, 0x336699);
        }
    }

    forms::NativeHandle foreground = 2;
    bool failCopy = false;
    int copies = 0;
};

// A front buffer of one colour, or none at all as on a machine without Direct3D.
class TestFrontBuffer : public capture::FrontBufferSystem {
  public:
    Object createRoot() override { return make(); }
    Object direct3DCreate(const Object&) override { return make(); }
    capture::DisplayMode adapterDisplayMode(const Object&) override { return mode(); }
    Object createDevice(const Object&, forms::NativeHandle focusWindow, std::uint32_t,
                        const capture::PresentParameters&) override {
        Object device = make();
        // Kept so that a test can check which window the device was opened on.
        deviceWindow = focusWindow;
        // Held weakly so that the fake does not keep the device alive. Once the code under test
        // drops its last reference, liveDevice expires, and a test can see the release.
        liveDevice = device;
        return device;
    }
    capture::DisplayMode displayMode(const Object&) override { return mode(); }
    void readFrontBuffer(const Object&, std::uint32_t width, std::uint32_t height,
                         capture::Picture& picture) override {
        picture.resize(static_cast<int>(width), static_cast<int>(height));
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, 0x0000FF);
        }
    }
    void render(const Object&, std::uint32_t) override {}

    // Off by default, which makes the calls for the root, the Direct3D object, the device and the
    // display mode throw. A test that wants a front buffer sets this before start(), as the window
    // opens the device while it loads.
    bool available = false;
    forms::NativeHandle deviceWindow = 0;
    std::weak_ptr<void> liveDevice;

  private:
    // The objects are opaque tokens: a shared int stands in for the real interface, and its
    // reference count is what matters.
    Object make() {
        if (!available) throw forms::Failure("no front buffer");
        return std::make_shared<int>(0);
    }
    capture::DisplayMode mode() {
        if (!available) throw forms::Failure("no front buffer");
        return {40, 30, 60, 22};
    }
};

// Capture files in a real folder: a temporary file, then a rename that refuses a taken name.
class DiskFiles : public capture::FileStore {
  public:
    class File : public capture::NewFile {
      public:
        // temporary_ is declared before out_ and so is initialised first. The stream therefore
        // opens the member and not the parameter, which has already been moved from.
        explicit File(std::filesystem::path temporary)
            : temporary_(std::move(temporary)), out_(temporary_, std::ios::binary) {
            if (!out_) throw forms::Failure("cannot create " + temporary_.string());
        }
        ~File() override {
            // The error_code overload reports a failed removal without throwing, which a
            // destructor must not do. An unpublished file is removed here, also when an exception
            // unwinds the writer.
            std::error_code ignored;
            if (!published_) std::filesystem::remove(temporary_, ignored);
        }
        void write(const void* data, std::size_t size) override {
            out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
            if (!out_) throw forms::Failure("cannot write " + temporary_.string());
        }
        // A failed flush is not reported here, but it leaves the stream in its error state, so
        // close() throws for it.
        void sync() override { out_.flush(); }
        void close() override {
            out_.close();
            if (!out_) throw forms::Failure("cannot close " + temporary_.string());
        }
        bool publish(const std::string& path) override {
            // The check is made here because a POSIX rename would replace an existing file. On a
            // refusal published_ stays false, and the destructor removes the temporary file.
            if (std::filesystem::exists(path)) return false;
            std::filesystem::rename(temporary_, path);
            // Set after the rename, so that a rename that throws still leaves the temporary file
            // to the destructor.
            published_ = true;
            return true;
        }

      private:
        std::filesystem::path temporary_;
        std::ofstream out_;
        bool published_ = false;
    };

    std::unique_ptr<capture::NewFile> create(const std::string& path) override {
        // Runs ahead of the folder check, so a test can block the writer here or take the folder
        // away and see the failure below.
        if (beforeCreate) beforeCreate();
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (!std::filesystem::is_directory(folder)) throw forms::Failure("no folder " + path);
        // The temporary file lies in the target's own folder, which keeps the later rename within
        // one directory. The serial number keeps names apart: .grab-0.tmp, then .grab-1.tmp.
        return std::make_unique<File>(folder / (".grab-" + std::to_string(serial_++) + ".tmp"));
    }

    // Runs on the writer's thread before each file is made.
    std::function<void()> beforeCreate;

  private:
    int serial_ = 0;
};

class RecordingSystemAbout : public about::SystemAbout {
  public:
    struct Call {
        forms::NativeHandle owner;
        std::string appText;
        std::string extraText;
        forms::NativeHandle icon;
    };
    void show(forms::NativeHandle owner, const std::string& appText, const std::string& extraText,
              forms::NativeHandle icon) override {
        // Nothing is displayed. The arguments are kept in call order for the test to inspect.
        calls.push_back({owner, appText, extraText, icon});
    }
    std::vector<Call> calls;
};

// Windows virtual-key codes, in decimal: 120 is 0x78 and 122 is 0x7A.
inline constexpr int kF9 = 120;
inline constexpr int kF11 = 122;
// The Windows message numbers that a mouse hook receives for a move, a left press and a left
// release.
inline constexpr std::uintptr_t kMouseMove = 0x200;
inline constexpr std::uintptr_t kLeftDown = 0x201;
inline constexpr std::uintptr_t kLeftUp = 0x202;
// The application name under which the settings are stored. It is the first part of the key in
// stored().
inline constexpr const char* kApplication = "Vorlik_grab";

struct AppFixture : ::testing::Test {
    AppFixture() {
        std::random_device random;
        // Two random numbers in the name keep test processes that run at the same time out of each
        // other's folders.
        dir = std::filesystem::temp_directory_path() /
              ("grab_app_test_" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(dir);
        // The fake program folder is the temporary one, so the default save folder, and with it
        // the captures, land where the helpers below look.
        runtime.folder = dir.string();
        runtime.screenWidthPixels = 32;
        runtime.screenHeightPixels = 24;
        runtime.waitForWorkers = [this] {
            // The runtime can outlive the window or exist before it, hence the null check.
            if (form) form->engine().finishWrites();
        };
    }
    ~AppFixture() override {
        // The window goes first, while the fakes it was given and its folder still exist.
        form.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    app::Services services() {
        // The values are matched by position, so their order must follow the members of
        // app::Services.
        return app::Services{runtime, screen, frontBuffer, files,
                             hooks,   store,  pickers,     systemAbout};
    }
    // Creates the main window and shows it, which loads it first.
    app::Form1& start() {
        // The new window is built before the assignment destroys the old one. A test that starts
        // twice therefore calls form.reset() in between, or two windows would exist for a moment.
        form = std::make_unique<app::Form1>(services());
        form->show();
        return *form;
    }
    void stored(const std::string& key, const std::string& text) {
        // Call this before start(), because the window reads its settings while it loads.
        store.entries[{kApplication, "Form1", key}] = text;
    }
    std::string folderText() const { return dir.string() + "/"; }
    bool captured(int number) const {
        return std::filesystem::exists(dir / ("Vorlik_Cap_" + std::to_string(number) + ".bmp"));
    }
    int captureFiles() const {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            // Temporary files end in .tmp and are not counted, so the result is the number of
            // published captures.
            n += entry.path().extension() == ".bmp" ? 1 : 0;
        }
        return n;
    }
    // F9, a drag over the screen and the release, as the user selects a region.
    void selectRegion() {
        hooks.keyDown(kF9);
        // The drag runs from (2, 3) to (12, 9), a distance of 10 across and 6 down.
        hooks.mouse(kLeftDown, 2, 3);
        runtime.advance(20);
        hooks.mouse(kMouseMove, 12, 9);
        hooks.mouse(kLeftUp, 12, 9);
        runtime.advance(0);
    }
    // 自动抓取 ticked, the interval typed in and 开始抓取 clicked, as the user starts
    // repeated capture.
    void startRepeatedCapture(const std::string& interval) {
        // The box is ticked first because Text1 is hidden until then. The click toggles, so the
        // box must be clear beforehand; with a stored "1" it would be switched off.
        form->Check1().userClick();
        form->Text1().userEdit(interval);
        form->Command2().userClick();
    }
    bool shown() const {
        // The window must have been created, since form is dereferenced here. The result needs
        // both the peer and the form itself to report it as visible.
        const fakes::FakePeer* peer = runtime.peerOf(*form);
        return peer && peer->shown && form->visible();
    }

    TestRuntime runtime;
    PlainScreen screen;
    TestFrontBuffer frontBuffer;
    fakes::FakeHooks hooks;
    DiskFiles files;
    settings::MemoryStore store;
    dialogs::ScriptedPickers pickers;
    RecordingSystemAbout systemAbout;
    std::filesystem::path dir;
    // Declared last, so it would be destroyed ahead of the fakes even without the reset in the
    // destructor.
    std::unique_ptr<app::Form1> form;
};

}  // namespace app_test
