/*
 * Runs a form's life around its peer, which exists only between load and unload. Setters store
 * values at any time and notify the peer if there is one. Showing loads the form first, and
 * handlers run through raise, which keeps their exceptions from reaching the caller.
 */
#include "forms/form.h"

#include <cmath>
#include <exception>

namespace forms {

Form::Form(Runtime& runtime, std::string name) : runtime_(runtime), name_(std::move(name)) {}

// Drops the peer while every member is still alive; left to member order, caption_ and others
// declared after peer_ would go first.
Form::~Form() { peer_.reset(); }

void Form::changed(FormProperty property) {
    if (peer_) peer_->formChanged(property);
}

void Form::setCaption(const std::string& caption) {
    caption_ = caption;
    changed(FormProperty::Caption);
}

void Form::setLeft(int twips) {
    left_ = twips;
    changed(FormProperty::Geometry);
}

void Form::setTop(int twips) {
    top_ = twips;
    changed(FormProperty::Geometry);
}

void Form::setWidth(int twips) {
    width_ = twips;
    changed(FormProperty::Geometry);
}

void Form::setHeight(int twips) {
    height_ = twips;
    changed(FormProperty::Geometry);
}

void Form::setClientSize(int widthTwips, int heightTwips) {
    width_ = widthTwips;
    height_ = heightTwips;
    changed(FormProperty::Geometry);
}

void Form::setIcon(NativeHandle icon) {
    icon_ = icon;
    changed(FormProperty::Icon);
}

void Form::load() {
    // While createPeer runs peer_ is still null, so loading_ is what turns away a nested load.
    if (peer_ || loading_) return;
    loading_ = true;
    peer_ = runtime_.createPeer(*this);
    loading_ = false;
    raise(onLoad);
}

void Form::unload() {
    if (!peer_) return;
    raise(onUnload);
    visible_ = false;
    modal_ = false;
    // The Unload handler may itself have unloaded the form, so the peer is tested again.
    if (peer_) peer_->hide();
    // Inside a modal show the peer's own call is still on the stack, so it is set aside and
    // showModal frees it once the outermost loop returns.
    if (modalDepth_ > 0) {
        retiredPeer_ = std::move(peer_);
    } else {
        peer_.reset();
    }
}

void Form::show() {
    load();
    // The Load handler may have unloaded the form.
    if (!peer_) return;
    visible_ = true;
    peer_->show(nullptr, false);
}

void Form::showModal(Form& owner) {
    load();
    if (!peer_) return;
    visible_ = true;
    modal_ = true;
    ++modalDepth_;
    peer_->show(&owner, true);
    --modalDepth_;
    if (modalDepth_ == 0) retiredPeer_.reset();
}

void Form::hide() {
    visible_ = false;
    modal_ = false;
    if (peer_) peer_->hide();
}

// The setting is not stored, so a call before load has no effect.
void Form::setTopMost(bool topMost) {
    if (peer_) peer_->setTopMost(topMost);
}

void Form::userKeyUp(int keyCode, int shift) {
    if (keyPreview_ && onKeyUp) raise([&] { onKeyUp(keyCode, shift); });
}

void Form::raise(const std::function<void()>& handler) {
    if (!handler) return;
    try {
        handler();
    } catch (const std::exception& failure) {
        runtime_.reportFailure(failure.what());
    }
}

int twipsToPixels(int twips, double twipsPerPixel) {
    return static_cast<int>(std::lround(twips / twipsPerPixel));
}

}  // namespace forms
