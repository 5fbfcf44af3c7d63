// Folder and file choosers whose answers a test scripts per call; they record every request.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/pickers.h"

namespace dialogs {

class ScriptedPickers : public Pickers {
  public:
    std::optional<std::string> browseForFolder(const FolderRequest& request) override;
    std::string chooseFile(const FileRequest& request) override;

    // Answers in call order; once they run out every dialog is cancelled.
    std::deque<std::optional<std::string>> folderAnswers;
    std::deque<std::string> fileAnswers;
    // Runs while the dialog is open, before it answers.
    std::function<void(const FolderRequest&)> whileFolderOpen;
    std::function<void(const FileRequest&)> whileFileOpen;
    // The next file dialog fails instead of answering.
    bool failNextFile = false;

    std::vector<FolderRequest> folderRequests;
    std::vector<FileRequest> fileRequests;
};

}  // namespace dialogs
