// Automatic capture: once 2 s after the start button, or repeatedly at the interval of Text1.
#include <string>

#include "app/form1.h"
#include "forms/failure.h"
#include "forms/numeric.h"

namespace app {

namespace {

constexpr int kOnceDelayMs = 2000;
constexpr int kFolderListingMask = 63;
constexpr std::int32_t kLongestInterval = 65535;

}  // namespace

void Form1::startAutomaticCapture() {
    const std::string folder = P_->text();
    if (folder.empty()) return;
    std::string entry;
    forms::goOn([&] { entry = runtime().firstDirEntry(folder, kFolderListingMask); });
    if (entry.empty()) {
        runtime().messageBox("文件夹" + folder + "不存在!", forms::MessageIcon::Information);
        return;
    }
    // A grayed box (only from an edited store) counts as ticked.
    if (Check1_->value() == 0) {
        startOnce();
    } else {
        startRepeating();
    }
}

// The wait runs on a timer, not by blocking: a blocked thread would stall the system-wide
// keyboard hook and with it every key press on the desktop. F11 during the wait shows the
// window, and that stops this capture as it stops repeated capture.
void Form1::startOnce() {
    Ti_->setTimerEnabled(false);
    hide();
    runtime().doEvents();
    stopPendingOnce();
    try {
        pendingOnce_ = runtime().startTimer(kOnceDelayMs, false, [this] {
            pendingOnce_ = 0;
            if (!visible()) raise([this] { finishOnce(); });
        });
    } catch (...) {
        show();  // no timer, no capture: the window must not stay hidden for good
        throw;
    }
}

// The window comes back when the file is written, and the status line names it.
void Form1::finishOnce() {
    captureAndSave(capture::Durability::Synced, [this](const capture::SaveOutcome& outcome) {
        if (closing_) return;
        show();
        Ti_->setTimerEnabled(false);
        writeStatus(outcome);
    });
}

// An interval the timer cannot take is refused here: 0 would hide the window for good with
// nothing ever captured.
void Form1::startRepeating() {
    const auto interval = forms::toInt32HalfEven(Text1_->text());
    if (!interval || *interval <= 0 || *interval > kLongestInterval) {
        runtime().messageBox("请输入正确的时间间隔!", forms::MessageIcon::Information);
        return;
    }
    Ti_->setInterval(*interval);
    // The line names the capture before this start: one still being written is named once
    // its number and outcome are known, and the ticks' own files do not change that. The
    // writes to wait for are fixed before the timer runs, because on a loaded machine ticks
    // are already due while the hidden window's pending events are handled.
    engine_.afterQueuedWrites([this] { writeStatus(engine_.lastOutcome()); });
    Ti_->setTimerEnabled(true);
    hide();
    runtime().doEvents();
}

// A tick that finds the writer still busy with two files takes no picture, so memory stays
// flat and the captures follow the disk's pace. A failed tick leaves its status behind, so
// F11 shows that a capture was lost.
void Form1::repeatTick() {
    if (!engine_.writerHasRoom()) return;
    captureAndSave(capture::Durability::Cached, [this](const capture::SaveOutcome& outcome) {
        if (!outcome.written) writeStatus(outcome);
    });
}

// then runs once the outcome is known: when the write has ended, or at once when the
// capture failed before anything was queued.
void Form1::captureAndSave(capture::Durability durability,
                           std::function<void(const capture::SaveOutcome&)> then) {
    bool queued = false;
    forms::goOn([&] {
        queued = engine_.SaveP(
            engine_.CaptureByMode(),
            [then](const capture::SaveResult& result) { then({result.number, result.written}); },
            durability);
    });
    // Mode 3 has written in CaptureByMode, or nothing was queued.
    if (!queued) then(engine_.lastOutcome());
}

void Form1::writeStatus(const capture::SaveOutcome& outcome) {
    const std::string file = "Vorlik_Cap_" + std::to_string(outcome.number) + ".bmp";
    Lab_->setCaption((outcome.written ? "已保存到:" : "保存失败:") + file);
}

void Form1::stopPendingOnce() {
    if (pendingOnce_ == 0) return;
    runtime().stopTimer(pendingOnce_);
    pendingOnce_ = 0;
}

void Form1::checkModeChanged() {
    if (Check1_->value() == 0) {
        Ti_->setTimerEnabled(false);
        Check1_->setCaption("自动抓取(&A)");
        Text1_->setVisible(false);
        L_->setVisible(false);
        return;
    }
    Check1_->setCaption("自动抓取(&A)  间隔时间:");
    Text1_->setVisible(true);
    L_->setVisible(true);
    // During the restore at start-up the window cannot take the focus yet: stop quietly.
    if (!forms::goOn([&] { Text1_->setFocus(); })) return;
    Text1_->setSelStart(0);
    Text1_->setSelLength(Text1_->textLength());
}

void Form1::intervalLostFocus() {
    if (!forms::isNumeric(Text1_->text())) Text1_->setText("200");
}

}  // namespace app
