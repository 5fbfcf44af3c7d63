// The capture engine over the fake screen saving into a real folder through the Linux file
// store, with what the robustness tests ask of that folder: its captures, checked whole, and
// anything else found in it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_engine.h"
#include "capture/d3d_capture.h"
#include "fakes/save_now.h"
#include "fakes/bmp_reader.h"
#include "fakes/fake_front_buffer.h"
#include "fakes/fake_runtime.h"
#include "fakes/fake_screen.h"
#include "platform/qt/posix_file_store.h"

namespace robust {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with everything in it.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(const std::string& prefix) {
        std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The number of a capture file name, or nothing for any other name.
inline std::optional<int> captureNumber(const std::string& name) {
    const std::string prefix = "Vorlik_Cap_";
    const std::string suffix = ".bmp";
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
    const std::string digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoi(digits);
}

struct FolderContents {
    std::map<int, std::string> captures;  // number -> bytes
    std::vector<std::string> others;      // names of everything else, folders included
};

inline FolderContents contentsOf(const fs::path& folder) {
    FolderContents contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        const auto number = captureNumber(name);
        if (number && entry.is_regular_file()) {
            contents.captures[*number] = readFile(entry.path());
        } else {
            contents.others.push_back(name);
        }
    }
    return contents;
}

// The picture a file holds, or a failed assertion naming what is wrong with it.
inline std::optional<fakes::BmpImage> wholeBmp(const std::string& bytes) {
    std::string why;
    auto image = fakes::readBmp(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), &why);
    EXPECT_TRUE(image.has_value()) << why;
    return image;
}

// The Linux file store whose files skip the wait for the disk in sync(), for runs of
// thousands of captures that test the engine and the folder, not the disk's flush.
class UnflushedFiles : public capture::FileStore {
  public:
    std::unique_ptr<capture::NewFile> create(const std::string& path) override {
        return std::make_unique<File>(inner_.create(path));
    }

  private:
    class File : public capture::NewFile {
      public:
        explicit File(std::unique_ptr<capture::NewFile> file) : file_(std::move(file)) {}
        void write(const void* data, std::size_t size) override { file_->write(data, size); }
        void sync() override {}
        void close() override { file_->close(); }
        bool publish(const std::string& path) override { return file_->publish(path); }

      private:
        std::unique_ptr<capture::NewFile> file_;
    };
    qt::PosixFileStore inner_;
};

// One engine as the main window wires it, saving into folder (ending in "/").
template <typename Files = qt::PosixFileStore>
struct EngineOnDisk {
    explicit EngineOnDisk(std::string folderText) : folder(std::move(folderText)) {
        runtime.screenWidthPixels = 16;
        runtime.screenHeightPixels = 12;
        screen.width = 16;
        screen.height = 12;
    }

    // One region capture as the selection makes it; fails as SaveSelection does.
    void captureRegion(int left, int top, int width, int height) {
        fakes::saveSelectionNow(engine, engine.CaptureScreenRect(left, top, width, height));
    }
    // One tick of repeated capture: the source by CaptureMode, then SaveP.
    void captureTick() {
        fakes::saveNow(engine, engine.CaptureByMode(), capture::Durability::Cached);
    }

    std::string folder;
    fakes::FakeRuntime runtime;
    fakes::FakeScreen screen;
    fakes::FakeFrontBuffer frontBuffer;
    Files files;
    capture::D3DCapture d3d{frontBuffer, files};
    capture::CaptureEngine engine{runtime, screen, d3d, files, [this] { return folder; }};
};

}  // namespace robust
