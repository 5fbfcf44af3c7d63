// The scripted folder and file choosers of the tests.
#include "fakes/scripted_pickers.h"

#include "forms/failure.h"

namespace dialogs {

std::optional<std::string> ScriptedPickers::browseForFolder(const FolderRequest& request) {
    folderRequests.push_back(request);
    // The hook runs before the queue is looked at, so it can still add the answer for this very
    // dialog.
    if (whileFolderOpen) whileFolderOpen(request);
    if (folderAnswers.empty()) return std::nullopt;
    // A queued nullopt cancels one dialog and lets later answers follow.
    std::optional<std::string> answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

std::string ScriptedPickers::chooseFile(const FileRequest& request) {
    fileRequests.push_back(request);
    if (whileFileOpen) whileFileOpen(request);
    // The flag clears itself and the throw comes before the queue is touched, so the next dialog
    // gets the answer that was waiting.
    if (failNextFile) {
        failNextFile = false;
        throw forms::Failure("the file dialog failed");
    }
    if (fileAnswers.empty()) return {};
    std::string answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

}  // namespace dialogs
