// The viewer option: the tooltip of ChOp names the program that opens each manual capture;
// its tag parks that path while the box is unticked.
#include <cstdint>

#include "app/form1.h"
#include "dialogs/file_dialog.h"

namespace app {

void Form1::viewerOptionClicked() {
    if (ChOp_->value() == 0) {
        ChOp_->setTag(ChOp_->toolTipText());
        ChOp_->setToolTipText("");
        return;
    }
    ChOp_->setToolTipText(ChOp_->tag());
    // The dialog opens in the viewer's folder when no folder was visited yet.
    dialogMemory_.LastFile = ChOp_->toolTipText();
    std::int16_t kind = 0;
    std::string filter = runtime().pathSeparator() == '\\' ? "*.exe|*.exe|*.*|*.*" : "所有文件|*";
    std::string title = "用来打开抓到的图片的工具:";
    const auto chosen = dialogs::ShowFileDialog(services_.pickers, dialogMemory_, runtime(), kind,
                                                filter, title, "");
    if (chosen && !chosen->empty()) ChOp_->setToolTipText(*chosen);
}

void Form1::viewerDropped(const std::vector<std::string>& files) {
    if (!files.empty()) ChOp_->setToolTipText(files.front());
}

}  // namespace app
