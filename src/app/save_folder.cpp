// The save-folder field: kept ending in the separator, picked in the folder browser, opened
// in the file manager.
#include "app/form1.h"
#include "dialogs/folder_browser.h"

namespace app {

namespace {

bool endsWith(const std::string& text, char c) { return !text.empty() && text.back() == c; }

}  // namespace

void Form1::saveFolderLostFocus() {
    const char separator = runtime().pathSeparator();
    if (!endsWith(P_->text(), separator)) P_->setText(P_->text() + separator);
}

void Form1::browseSaveFolder() {
    std::string startPath = runtime().currentDirectory();
    forms::Form* owner = this;
    const std::string folder =
        dialogs::BrowseForFolder(services_.pickers, dialogMemory_, runtime(), startPath, owner,
                                 "抓取的图片保存到...", false);
    if (folder.empty()) return;
    // Setting the text raises no LostFocus, so the separator is added here. A root that
    // already ends in it ("/") keeps a single one.
    const char separator = runtime().pathSeparator();
    P_->setText(endsWith(folder, separator) ? folder : folder + separator);
    P_->setToolTipText(folder);
}

void Form1::openSaveFolder() {
    runtime().startProgram({runtime().shellOpener(), {P_->text()}, forms::WindowStyle::Normal});
}

}  // namespace app
