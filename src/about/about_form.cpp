// The About box's window, its load sequence and its handlers.
#include "about/about_form.h"

#include <string>

#include "about/contact.h"
#include "forms/failure.h"

namespace about {

AboutForm::AboutForm(forms::Runtime& runtime, SystemAbout& systemAbout)
    : forms::Form(runtime, "About"), systemAbout_(systemAbout) {
    setBorderStyle(forms::BorderStyle::FixedToolWindow);
    setMinButton(false);
    setMaxButton(false);
    setKeyPreview(true);
    setShowInTaskbar(false);
    setStartUpPosition(forms::StartUpPosition::CenterScreen);
    setClientSize(4680, 3330);
    // The controls have to exist before connectEvents, which dereferences Command1_, Label9_ and
    // Text1_ to attach their handlers.
    createControls();
    connectEvents();
}

void AboutForm::connectEvents() {
    // The sequence waits for the load event, so the active form and its icon are looked up then
    // and not during construction.
    onLoad = [this] { loadSequence(); };
    // Only the key code counts: Esc closes with any modifier held.
    onKeyUp = [this](int keyCode, int) {
        if (keyCode == kEscape) unload();
    };
    Command1_->onClick = [this] { showSystemAbout(); };
    Label9_->onClick = [this] { openHomePage(); };
    Text1_->onDblClick = [this] { selectEmail(); };
}

// Every step is skipped on its own when it fails; the box still opens.
void AboutForm::loadSequence() {
    forms::Runtime& rt = runtime();
    forms::goOn([&] { rt.beep(); });
    forms::goOn([&] { setCaption("关于 " + rt.exeBaseName() + " --By Hemrit"); });
    forms::goOn([&] {
        forms::Form* active = rt.activeForm();
        // Having no active form is turned into a failure, so this step ends before the null
        // pointer is used and Img_ keeps the picture it had.
        if (!active) throw forms::Failure("no active form");
        Img_->setPicture(active->icon());
    });
    forms::goOn([&] { Label1_->setCaption(rt.exeBaseName()); });
    forms::goOn([&] {
        // Three parts of the version are shown: 1, 2 and 3 give "Ver: 1.2.3".
        const forms::Version v = rt.version();
        Label2_->setCaption("Ver: " + std::to_string(v.major) + "." + std::to_string(v.minor) +
                            "." + std::to_string(v.revision));
    });
    forms::goOn([&] { Text2_->setText(rt.fileDescription()); });
    forms::goOn([&] { Label9_->setCaption(kHomePage); });
    forms::goOn([&] { selectEmail(); });
}

// Selects the whole text, from position 0 over its full length, both at load and on a double
// click.
void AboutForm::selectEmail() {
    Text1_->setSelStart(0);
    Text1_->setSelLength(Text1_->textLength());
}

// The picture is whatever Img_ holds now, normally the icon taken from the active form during the
// load.
void AboutForm::showSystemAbout() {
    systemAbout_.show(hWnd(), runtime().exeBaseName(), "Hemrit", Img_->picture());
}

// The target is read from the label, so what opens is the address on display. A failure to start
// isn't caught here, unlike in the load steps.
void AboutForm::openHomePage() {
    runtime().startProgram(
        {runtime().shellOpener(), {Label9_->caption()}, forms::WindowStyle::Minimized});
}

}  // namespace about
