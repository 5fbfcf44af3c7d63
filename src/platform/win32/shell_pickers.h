// The shell's folder browser and the common open and save file dialogs.
#pragma once

#include "dialogs/pickers.h"

namespace win32 {

class ShellPickers : public dialogs::Pickers {
  public:
    ShellPickers() = default;
    ShellPickers(const ShellPickers&) = delete;
    ShellPickers& operator=(const ShellPickers&) = delete;
    ~ShellPickers() override;

    std::optional<std::string> browseForFolder(const dialogs::FolderRequest& request) override;
    std::string chooseFile(const dialogs::FileRequest& request) override;

  private:
    // Whether this object initialised COM on the thread, and so uninitialises it.
    bool comReady_ = false;
};

}  // namespace win32
