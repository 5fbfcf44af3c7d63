// The About box: program name, version, description and the contact block.
#pragma once

#include "about/system_about.h"
#include "forms/command_button.h"
#include "forms/form.h"
#include "forms/image.h"
#include "forms/label.h"
#include "forms/line.h"
#include "forms/text_box.h"

namespace about {

// createControls fills the control pointers below, so each accessor may be called only after it
// has run: before that it would dereference null. Form1 builds this form the first time showAbout
// is called and keeps it, so later openings show the same controls again.
class AboutForm : public forms::Form {
  public:
    AboutForm(forms::Runtime& runtime, SystemAbout& systemAbout);

    static constexpr int kEscape = 27;

    forms::Image& Img() { return *Img_; }
    forms::Label& Label1() { return *Label1_; }
    forms::Label& Label2() { return *Label2_; }
    forms::Line& Line2() { return *Line2_; }
    forms::TextBox& Text2() { return *Text2_; }
    forms::Label& Label11() { return *Label11_; }
    forms::Line& Line1() { return *Line1_; }
    forms::Label& label4() { return *label4_; }
    forms::Label& Label5() { return *Label5_; }
    forms::Label& Label9() { return *Label9_; }
    forms::Label& Label6() { return *Label6_; }
    forms::TextBox& Text1() { return *Text1_; }
    forms::Label& Label7() { return *Label7_; }
    forms::Label& Label12() { return *Label12_; }
    forms::CommandButton& Command1() { return *Command1_; }

  private:
    void createControls();
    // Called from within createControls. Calling it again would add a second set of contact
    // controls and point the members at those.
    void createContactBlock();
    void connectEvents();
    void loadSequence();
    void selectEmail();
    void showSystemAbout();
    void openHomePage();

    // Held by reference and not owned, so it must outlive this form.
    SystemAbout& systemAbout_;
    // These pointers refer to the controls that add() returned. They are kept for access only, and
    // nothing in this class deletes them.
    forms::Image* Img_ = nullptr;
    forms::Label* Label1_ = nullptr;
    forms::Label* Label2_ = nullptr;
    forms::Line* Line2_ = nullptr;
    forms::TextBox* Text2_ = nullptr;
    forms::Label* Label11_ = nullptr;
    forms::Line* Line1_ = nullptr;
    forms::Label* label4_ = nullptr;
    forms::Label* Label5_ = nullptr;
    forms::Label* Label9_ = nullptr;
    forms::Label* Label6_ = nullptr;
    forms::TextBox* Text1_ = nullptr;
    forms::Label* Label7_ = nullptr;
    forms::Label* Label12_ = nullptr;
    forms::CommandButton* Command1_ = nullptr;
};

}  // namespace about
