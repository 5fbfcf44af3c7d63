// The main window: save folder, manual and automatic capture, status line, and its lifecycle.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "about/about_form.h"
#include "app/command_line.h"
#include "app/services.h"
#include "capture/capture_engine.h"
#include "capture/d3d_capture.h"
#include "dialogs/dialog_memory.h"
#include "forms/check_box.h"
#include "forms/command_button.h"
#include "forms/form.h"
#include "forms/frame.h"
#include "forms/label.h"
#include "forms/option_button.h"
#include "forms/text_box.h"
#include "forms/timer.h"
#include "selection/main_window.h"
#include "selection/selection_module.h"

namespace app {

class Form1 : public forms::Form, public selection::MainWindow {
  public:
    explicit Form1(const Services& services);
    ~Form1() override;

    // selection::MainWindow
    forms::Form& form() override { return *this; }
    forms::Label& statusLine() override { return *Lab_; }
    forms::Timer& repeatTimer() override { return *Ti_; }
    std::string saveFolder() const override { return P_->text(); }
    std::string viewerPath() const override { return ChOp_->toolTipText(); }
    capture::CaptureEngine& engine() override { return engine_; }

    forms::Label& Label1() { return *Label1_; }
    forms::TextBox& P() { return *P_; }
    forms::CommandButton& Command3() { return *Command3_; }
    forms::Frame& Frame2() { return *Frame2_; }
    forms::Label& TS() { return *TS_; }
    forms::CheckBox& ChOp() { return *ChOp_; }
    forms::CommandButton& Cap() { return *Cap_; }
    forms::Frame& Frame1() { return *Frame1_; }
    forms::CheckBox& Check1() { return *Check1_; }
    forms::TextBox& Text1() { return *Text1_; }
    forms::Label& L() { return *L_; }
    forms::Label& Label3() { return *Label3_; }
    forms::OptionButton& Op(int index) { return *Op_.at(static_cast<std::size_t>(index)); }
    forms::CommandButton& Command2() { return *Command2_; }
    forms::Label& Label2() { return *Label2_; }
    forms::Timer& Ti() { return *Ti_; }
    forms::Label& Lab() { return *Lab_; }

    capture::D3DCapture& d3dCapture() { return d3dCapture_; }
    dialogs::DialogMemory& dialogMemory() { return dialogMemory_; }
    // The About box while it is loaded or kept for the next opening; nullptr before.
    about::AboutForm* aboutForm() { return about_.get(); }

    // An action asked of this copy by a later start, as the key or button behind it does.
    void perform(Action action);
    // The action this start was asked for, once the window is up. Showing the window is
    // what the start itself did, so show and toggle do nothing more.
    void performAtStart(Action action);

  private:
    // Layout
    void createControls();
    void createSaveFolderLine();
    void createManualGroup();
    void createAutomaticGroup();
    void createSourceOption(int index, const char* caption, forms::TwipsRect rect, bool enabled);
    void setTabOrder();
    void connectEvents();

    // Lifecycle
    void startUp();
    std::string defaultSaveFolder();
    void shutDown();
    void showAbout();

    // Automatic capture
    void startAutomaticCapture();
    void startOnce();
    void finishOnce();
    void startRepeating();
    void repeatTick();
    void captureAndSave(capture::Durability durability,
                        std::function<void(const capture::SaveOutcome&)> then);
    void writeStatus(const capture::SaveOutcome& outcome);
    void checkModeChanged();
    void intervalLostFocus();
    void stopPendingOnce();

    // Save folder
    void saveFolderLostFocus();
    void browseSaveFolder();
    void openSaveFolder();

    // Viewer option
    void viewerOptionClicked();
    void viewerDropped(const std::vector<std::string>& files);

    Services services_;
    dialogs::DialogMemory dialogMemory_;
    capture::D3DCapture d3dCapture_;
    capture::CaptureEngine engine_;
    std::unique_ptr<selection::SelectionModule> selection_;
    std::unique_ptr<about::AboutForm> about_;
    forms::TimerId pendingOnce_ = 0;
    bool closing_ = false;

    forms::Label* Label1_ = nullptr;
    forms::TextBox* P_ = nullptr;
    forms::CommandButton* Command3_ = nullptr;
    forms::Frame* Frame2_ = nullptr;
    forms::Label* TS_ = nullptr;
    forms::CheckBox* ChOp_ = nullptr;
    forms::CommandButton* Cap_ = nullptr;
    forms::Frame* Frame1_ = nullptr;
    forms::CheckBox* Check1_ = nullptr;
    forms::TextBox* Text1_ = nullptr;
    forms::Label* L_ = nullptr;
    forms::Label* Label3_ = nullptr;
    std::array<forms::OptionButton*, 4> Op_{};
    forms::CommandButton* Command2_ = nullptr;
    forms::Label* Label2_ = nullptr;
    forms::Timer* Ti_ = nullptr;
    forms::Label* Lab_ = nullptr;
};

}  // namespace app
