// Drives a modal dialog of the test's own thread from a timer that runs inside its loop.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace dialog_driver {

// Arms steps for the first visible dialog (#32770) of this thread, then makes the call that
// shows it; steps run once, inside the dialog's modal loop.
void arm(std::function<void(HWND dialog)> steps);
// The caption of the dialog the steps ran on; empty when none showed.
const std::wstring& lastCaption();

template <class Call>
auto withSteps(std::function<void(HWND)> steps, Call call) {
    arm(std::move(steps));
    return call();
}

// Whether a child window of dialog shows exactly text.
bool hasChildText(HWND dialog, const std::wstring& text);

void confirm(HWND dialog);
void cancel(HWND dialog);

}  // namespace dialog_driver
