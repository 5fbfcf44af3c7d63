// The controls of the About box as designed: places, colours, fonts and fixed texts.
#include "about/about_form.h"
#include "about/contact.h"

namespace about {

namespace {

// Adds a left-aligned label unless told otherwise and leaves the caption to the caller. Rectangles
// are left, top, width and height in twips, with 15 twips to a pixel at 96 dpi.
forms::Label& placeLabel(forms::Form& form, const char* name, forms::TwipsRect rect,
                         forms::Alignment alignment = forms::Alignment::Left) {
    auto& label = form.add<forms::Label>(name);
    label.setGeometry(rect);
    label.setAlignment(alignment);
    return label;
}

// Takes two end points, not a rectangle: equal y values, such as 420 and 420, give a horizontal
// line.
forms::Line& placeLine(forms::Form& form, const char* name, forms::Point from, forms::Point to,
                       forms::Color color) {
    auto& line = form.add<forms::Line>(name);
    line.setEnds(from, to);
    line.setBorderWidth(2);
    line.setBorderColor(color);
    return line;
}

}  // namespace

void AboutForm::createControls() {
    Img_ = &add<forms::Image>("Img");
    Img_->setGeometry({270, 150, 915, 885});
    // The picture is scaled to the box set above, whatever its own size.
    Img_->setStretch(true);

    // Label1, Label2 and Text2 get only their place and look here; their text is not part of this
    // layout.
    Label1_ = &placeLabel(*this, "Label1", {2730, 30, 1875, 225});
    Label2_ = &placeLabel(*this, "Label2", {2730, 210, 1875, 225});
    Line2_ = &placeLine(*this, "Line2", {1770, 420}, {4530, 420}, forms::Color::stored(0x00FF0000));

    Text2_ = &add<forms::TextBox>("Text2");
    Text2_->setGeometry({1710, 480, 2895, 1515});
    Text2_->setMultiLine(true);
    // Locked keeps the text from being edited but still lets the user select it.
    Text2_->setLocked(true);
    Text2_->setBorder(false);
    Text2_->setBackColor(forms::Color::stored(0x8000000F));
    Text2_->setForeColor(forms::Color::stored(0x00800080));

    Label11_ = &placeLabel(*this, "Label11", {210, 1290, 1095, 735});
    Label11_->setCaption("程序纯个人创作,若发现Bug 或有建议欢迎联系与交流！");
    Line1_ =
        &placeLine(*this, "Line1", {120, 2160}, {4530, 2160}, forms::Color::stored(0x80000001));

    createContactBlock();

    // The button ends at 90 + 615 = 705, past the left edge (600) of Label7 and Label12. Their
    // captions are right-aligned, which keeps short texts clear of it.
    Command1_ = &add<forms::CommandButton>("Command1");
    Command1_->setGeometry({90, 3030, 615, 255});
    Command1_->setCaption("Inf");
}

// The captions of Label5 and Label6 end at 600 + 1275 = 1875, and the values beside them start at
// 1890, one pixel further at 96 dpi. Move both sides together.
void AboutForm::createContactBlock() {
    constexpr auto right = forms::Alignment::Right;
    label4_ = &placeLabel(*this, "label4", {600, 2250, 1635, 225}, right);
    label4_->setCaption(kAuthorLine);
    Label5_ = &placeLabel(*this, "Label5", {600, 2468, 1275, 225}, right);
    Label5_->setCaption("主页：");

    Label9_ = &placeLabel(*this, "Label9", {1890, 2468, 2715, 225});
    Label9_->setCaption(kHomePage);
    Label9_->setForeColor(forms::Color::stored(0x00FF0000));
    Label9_->setBackColor(forms::Color::stored(0x8000000A));
    Label9_->setMousePointer(forms::MousePointer::Crosshair);
    Label9_->setFont({"宋体", 9.0, false, true, 134});
    Label9_->setToolTipText("访问我的主页");

    Label6_ = &placeLabel(*this, "Label6", {600, 2686, 1275, 225}, right);
    Label6_->setCaption("Email：");

    // A text box instead of a label, so that the address can be selected and copied.
    Text1_ = &add<forms::TextBox>("Text1");
    Text1_->setGeometry({1890, 2686, 1365, 225});
    Text1_->setText(kEmail);
    Text1_->setLocked(true);
    Text1_->setBorder(false);
    // Keeps the selected address marked while another control has the focus.
    Text1_->setHideSelection(false);
    Text1_->setBackColor(forms::Color::stored(0x0080FFCF));
    Text1_->setFont({"MS Sans Serif", 8.25, false, false, 0});

    Label7_ = &placeLabel(*this, "Label7", {600, 2910, 3435, 225}, right);
    Label7_->setCaption(kPostalLine);
    Label12_ = &placeLabel(*this, "Label12", {600, 3120, 1905, 225}, right);
    Label12_->setCaption(kMessengerLine);
}

}  // namespace about
