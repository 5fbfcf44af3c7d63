/*
 * Frames a rectangle with four thin topmost windows. The constructor loads them, lists their
 * handles and reads the twips per pixel; ShowWindowRect looks up a window's rectangle and passes
 * it to ShowRect, which converts it to twips and places the edges. Coordinates are computed in 64
 * bits and a result that does not fit 32 bits throws, so an edge is not placed at a wrapped
 * position.
 */
#include "selection/show_rect.h"

#include <cmath>
#include <limits>

#include "forms/failure.h"

namespace selection {

namespace {

std::int32_t checked(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw forms::Failure("overflow");
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t add(std::int32_t a, std::int32_t b) {
    return checked(static_cast<std::int64_t>(a) + b);
}

std::int32_t mul(std::int32_t a, std::int32_t b) {
    return checked(static_cast<std::int64_t>(a) * b);
}

// Nearest whole number, an exact half going to the even neighbour.
std::int32_t roundHalfEven(double value) {
    const double lower = std::floor(value);
    const double fraction = value - lower;
    double result = fraction > 0.5 ? lower + 1 : lower;
    // floor has already chosen the lower neighbour, which stands if it is even: 12.5 gives 12,
    // while 13.5 gives 14.
    if (fraction == 0.5 && std::fmod(lower, 2.0) != 0) result = lower + 1;
    return checked(static_cast<std::int64_t>(result));
}

}  // namespace

std::string handleText(forms::NativeHandle handle) {
    // The list and the search in ShowWindowRect both use this form, so a handle cut to 32 bits
    // still matches itself.
    return std::to_string(static_cast<std::int32_t>(handle));
}

clsShowRect::clsShowRect(forms::Runtime& runtime, capture::ScreenSource& screen)
    : runtime_(runtime), screen_(screen) {
    for (auto& line : FmLines) {
        line = std::make_unique<FmLine>(runtime_);
        line->load();
        line->setWidth(EdgeTwips);
        line->setHeight(EdgeTwips);
        fmLinesHwnds_ += '\0';
        fmLinesHwnds_ += handleText(line->hWnd());
        line->setTopMost(true);
        twipsX_ = roundHalfEven(runtime_.twipsPerPixelX());
        twipsY_ = roundHalfEven(runtime_.twipsPerPixelY());
    }
    fmLinesHwnds_ += '\0';
}

clsShowRect::~clsShowRect() {
    for (auto& line : FmLines) {
        line->unload();
        line.reset();
    }
}

void clsShowRect::ShowRect(std::int32_t lLeft, std::int32_t lTop, std::int32_t lWidth,
                           std::int32_t lHeight, bool UsePixel) {
    // All conversions come before the first window is moved, so an overflow in them leaves the
    // outline where it was.
    if (UsePixel) {
        lLeft = mul(lLeft, twipsX_);
        lTop = mul(lTop, twipsY_);
        lWidth = mul(lWidth, twipsX_);
        lHeight = mul(lHeight, twipsY_);
    }
    FmLine& left = *FmLines[Left];
    FmLine& top = *FmLines[Top];
    FmLine& right = *FmLines[Right];
    FmLine& bottom = *FmLines[Bottom];
    left.setHeight(lHeight);
    // With left 1500 and width 600, the left edge starts at 1490 and the right edge at 2100, which
    // leaves the rectangle itself uncovered.
    left.setLeft(add(lLeft, -EdgeTwips));
    left.setTop(lTop);
    top.setWidth(lWidth);
    top.setLeft(lLeft);
    top.setTop(add(lTop, -EdgeTwips));
    right.setHeight(lHeight);
    right.setLeft(add(lLeft, lWidth));
    right.setTop(lTop);
    bottom.setWidth(lWidth);
    bottom.setLeft(lLeft);
    bottom.setTop(add(lTop, lHeight));
    for (auto& line : FmLines) line->show();
}

void clsShowRect::ShowWindowRect(forms::NativeHandle hwnd) {
    // The NULs on both sides make only whole handles match: 12 is not found inside 123.
    const std::string search = std::string(1, '\0') + handleText(hwnd) + '\0';
    if (fmLinesHwnds_.find(search) != std::string::npos) return;
    const capture::WindowRect rect = screen_.windowRect(hwnd);
    ShowRect(rect.left, rect.top, checked(static_cast<std::int64_t>(rect.right) - rect.left),
             checked(static_cast<std::int64_t>(rect.bottom) - rect.top), true);
}

void clsShowRect::Hide() {
    for (auto& line : FmLines) line->hide();
}

}  // namespace selection
