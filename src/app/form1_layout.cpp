// The controls of the main window as designed. The stored controls are created in the order
// their entries are written and read: P, ChOp, Op(3), Check1, Text1, Op(0), Op(1), Op(2).
#include "app/form1.h"

namespace app {

namespace {

// The argument is read as 0xRRGGBB. Shared by the two labels that explain F9 and F11.
constexpr forms::Color kBlue = forms::Color::rgb(0x0000FF);

}  // namespace

// Runs in the constructor before connectEvents, so values set while the controls are built reach
// none of Form1's click handlers. setTabOrder comes last because it uses the pointers filled by
// the steps before it.
void Form1::createControls() {
    createSaveFolderLine();
    createManualGroup();
    createAutomaticGroup();
    Lab_ = &add<forms::Label>("Lab");
    Lab_->setGeometry({60, 2610, 3735, 195});
    Lab_->setForeColor(forms::Color::rgb(0xFF00FF));
    setTabOrder();
}

void Form1::createSaveFolderLine() {
    Label1_ = &add<forms::Label>("Label1");
    Label1_->setCaption("保存到:");
    Label1_->setGeometry({60, 60, 645, 225});
    Label1_->setToolTipText("双击察看文件夹");

    // Left empty here; startUp puts in the default folder before the stored settings are loaded.
    P_ = &add<forms::TextBox>("P");
    P_->setGeometry({690, 30, 2895, 270});

    Command3_ = &add<forms::CommandButton>("Command3");
    Command3_->setCaption("...");
    Command3_->setGeometry({3570, 30, 225, 255});
    Command3_->setFont({"Small Fonts", 6.0, false, false, 0});
}

void Form1::createManualGroup() {
    Frame2_ = &add<forms::Frame>("Frame2");
    Frame2_->setCaption("手动划屏抓取");
    Frame2_->setGeometry({60, 360, 3735, 825});

    // Controls in a group are placed relative to their frame, which must therefore exist first.
    TS_ = &add<forms::Label>("TS", Frame2_);
    TS_->setCaption("F9:手动选取屏幕范围并保存");
    TS_->setGeometry({90, 240, 2595, 195});
    TS_->setForeColor(kBlue);

    ChOp_ = &add<forms::CheckBox>("ChOp", Frame2_);
    ChOp_->setCaption("自动打开得到的图片");
    ChOp_->setGeometry({90, 510, 2175, 225});
    ChOp_->setValue(1);
    // The tooltip is also where the viewer's path is kept: viewerPath() returns this text, so it
    // must not be replaced by a mere hint.
    ChOp_->setToolTipText(runtime().defaultViewer());
    ChOp_->setAcceptsDrops(true);

    Cap_ = &add<forms::CommandButton>("Cap", Frame2_);
    Cap_->setCaption("开始(F9)");
    Cap_->setGeometry({2550, 180, 1005, 525});
    // Enter presses this button while no other button has the focus.
    Cap_->setDefault(true);
}

void Form1::createAutomaticGroup() {
    Frame1_ = &add<forms::Frame>("Frame1");
    Frame1_->setCaption("自动抓取");
    Frame1_->setGeometry({60, 1230, 3735, 1305});

    // Created ahead of Check1, away from its siblings, to keep the order of the stored entries.
    // Its place on screen comes from the rectangle alone.
    createSourceOption(3, "DirectX图", {1260, 780, 1185, 195}, false);

    Check1_ = &add<forms::CheckBox>("Check1", Frame1_);
    Check1_->setCaption("连续抓取(&A)");
    Check1_->setGeometry({90, 240, 2325, 225});

    Text1_ = &add<forms::TextBox>("Text1", Frame1_);
    // The same value that intervalLostFocus puts back when the field holds no number.
    Text1_->setText("200");
    Text1_->setGeometry({2430, 240, 735, 255});
    // Text1 and its unit label L are shown and hidden together by checkModeChanged, following
    // Check1.
    Text1_->setVisible(false);

    L_ = &add<forms::Label>("L", Frame1_);
    L_->setCaption("ms");
    L_->setGeometry({3180, 240, 195, 255});
    L_->setVisible(false);

    // A small clickable label: connectEvents makes it open the About box.
    Label3_ = &add<forms::Label>("Label3", Frame1_);
    Label3_->setCaption("..");
    Label3_->setGeometry({3390, 240, 195, 255});
    Label3_->setSingleBorder(true);
    Label3_->setBackColor(forms::Color::rgb(0xFF8080));
    Label3_->setForeColor(forms::Color::rgb(0x0000C0));
    Label3_->setMousePointer(forms::MousePointer::Crosshair);
    Label3_->setFont({"宋体", 6.0, false, false, 134});

    // The four options form a grid with columns at 90 and 1260 and rows at 540 and 780; index 3
    // fills the lower right cell.
    createSourceOption(0, "整个屏幕", {90, 540, 1095, 195}, true);
    createSourceOption(1, "活动窗口", {1260, 540, 1035, 195}, true);
    createSourceOption(2, "窗口内部", {90, 780, 1185, 195}, false);
    Op_[0]->setValue(true);

    Command2_ = &add<forms::CommandButton>("Command2", Frame1_);
    // The ampersand makes S the access key and is not displayed. The 2 s in the caption repeats
    // kOnceDelayMs, so the two must change together.
    Command2_->setCaption("开始抓取(2&s后)");
    Command2_->setGeometry({2550, 570, 1005, 525});

    Label2_ = &add<forms::Label>("Label2", Frame1_);
    Label2_->setCaption("F11:隐藏/显示并停止");
    Label2_->setGeometry({90, 1050, 1905, 195});
    Label2_->setForeColor(kBlue);

    Ti_ = &add<forms::Timer>("Ti", Frame1_);
    // Off before the interval is set, so no tick can come during construction. startRepeating
    // replaces the 100 with the interval from Text1 before it turns the timer on.
    Ti_->setTimerEnabled(false);
    Ti_->setInterval(100);
}

// The index is both the position in Op_ and the CaptureMode that a click selects. It must be 0 to
// 3, as the array access is unchecked.
void Form1::createSourceOption(int index, const char* caption, forms::TwipsRect rect,
                               bool enabled) {
    auto& option = add<forms::OptionButton>("Op", Frame1_, index);
    option.setCaption(caption);
    option.setGeometry(rect);
    option.setEnabled(enabled);
    Op_[static_cast<std::size_t>(index)] = &option;
}

// Gives indexes 0 to 18 in reading order, independent of creation order: Op(3) is created before
// the other options but gets 14, after their 11 to 13. The timer is left out. A control added to
// the window needs its place in this list.
void Form1::setTabOrder() {
    forms::Control* const order[] = {P_,      Command3_, Frame2_, TS_,     ChOp_,  Cap_,   Frame1_,
                                     Check1_, Text1_,    L_,      Label3_, Op_[0], Op_[1], Op_[2],
                                     Op_[3],  Command2_, Label2_, Lab_,    Label1_};
    int index = 0;
    for (forms::Control* control : order) control->setTabIndex(index++);
}

}  // namespace app
