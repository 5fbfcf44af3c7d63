// The folder and file choosers on Linux: Qt's own file dialog, the same under every desktop.
#pragma once

#include <optional>
#include <string>

#include "dialogs/pickers.h"

namespace qt {

class QtPickers : public dialogs::Pickers {
  public:
    std::optional<std::string> browseForFolder(const dialogs::FolderRequest& request) override;
    std::string chooseFile(const dialogs::FileRequest& request) override;
};

}  // namespace qt
