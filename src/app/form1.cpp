// The main window: its properties, the wiring of its events, start-up and shut-down.
#include "app/form1.h"

#include "forms/failure.h"
#include "selection/selection_tracker.h"
#include "settings/form_state.h"

namespace app {

Form1::Form1(const Services& services)
    : forms::Form(services.runtime, "Form1"),
      services_(services),
      d3dCapture_(services.frontBuffer, services.files),
      engine_(services.runtime, services.screen, d3dCapture_, services.files,
              [this] { return P_->text(); }) {
    setCaption("Hemrit的抓屏器 ");
    setClientSize(3855, 2850);
    setBorderStyle(forms::BorderStyle::FixedSingle);
    setMinButton(true);
    setMaxButton(false);
    setStartUpPosition(forms::StartUpPosition::CenterScreen);
    setIcon(services.runtime.appIcon());
    createControls();
    selection_ = std::make_unique<selection::SelectionModule>(services.runtime, services.hooks,
                                                              *this, services.screen);
    connectEvents();
}

Form1::~Form1() {
    unload();
    stopPendingOnce();
}

void Form1::connectEvents() {
    onLoad = [this] { startUp(); };
    onUnload = [this] { shutDown(); };

    for (int index = 0; index < static_cast<int>(Op_.size()); ++index) {
        Op_[static_cast<std::size_t>(index)]->onClick = [this, index] {
            engine_.CaptureMode = static_cast<std::int16_t>(index);
        };
    }
    Label3_->onClick = [this] { showAbout(); };
    Cap_->onClick = [this] { selection_->CapClick(); };
    Cap_->onLostFocus = [this] { selection_->CapLostFocus(); };

    Command2_->onClick = [this] { startAutomaticCapture(); };
    Ti_->onTimer = [this] { repeatTick(); };
    Check1_->onClick = [this] { checkModeChanged(); };
    Text1_->onLostFocus = [this] { intervalLostFocus(); };

    P_->onLostFocus = [this] { saveFolderLostFocus(); };
    Command3_->onClick = [this] { browseSaveFolder(); };
    Label1_->onDblClick = [this] { openSaveFolder(); };

    ChOp_->onClick = [this] { viewerOptionClicked(); };
    ChOp_->onFilesDropped = [this](const std::vector<std::string>& files) { viewerDropped(files); };
}

// A step that fails here must not cost the stored settings: without the restore the next
// shut-down would write the defaults over them.
void Form1::startUp() {
    forms::Runtime& rt = runtime();
    forms::goOn([&] { selection_->InstallKeyboardHook(); });
    P_->setText(defaultSaveFolder() + rt.pathSeparator());
    forms::goOn([&] { d3dCapture_.InitD3D(hWnd()); });
    settings::LoadFormState(*this, services_.store, settings::ApplicationName(rt));
}

// Each step runs whatever the one before did: a store that cannot be written loses the
// settings, not the hooks' removal.
void Form1::shutDown() {
    stopPendingOnce();
    // The files in flight are written before anything is released; their results no
    // longer show the window.
    closing_ = true;
    forms::goOn([&] { engine_.finishWrites(); });
    forms::goOn([&] {
        selection::SelectionTracker& tracker = selection_->tracker();
        if (tracker.SelectMode != 0) tracker.EndSelection();
    });
    forms::goOn([&] {
        settings::SaveFormState(*this, services_.store, settings::ApplicationName(runtime()));
    });
    forms::goOn([&] { Ti_->setTimerEnabled(false); });
    forms::goOn([&] { selection_->RemoveKeyboardHook(); });
    forms::goOn([&] { selection_->ReleaseShowRectObj(); });
    forms::goOn([&] { d3dCapture_.Cleanup(); });
}

// Captures go beside the program, as a program carried on a stick keeps them; an installed
// program's folder is not the user's to write, so the user's pictures folder takes its place.
std::string Form1::defaultSaveFolder() {
    forms::Runtime& rt = runtime();
    const std::string own = rt.appFolder();
    if (rt.folderWritable(own)) return own;
    std::string pictures = own;
    forms::goOn([&] { pictures = rt.picturesFolder(); });
    return pictures;
}

void Form1::showAbout() {
    if (!about_) about_ = std::make_unique<about::AboutForm>(runtime(), services_.systemAbout);
    about_->showModal(*this);
}

}  // namespace app
