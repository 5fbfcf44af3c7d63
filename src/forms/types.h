// Small value types shared by forms, controls and the runtime.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace forms {

// An opaque native window handle: HWND on Windows, an X window id on X11. 0 is none.
using NativeHandle = std::intptr_t;

// Geometry of forms and controls, in twips (1/1440 inch).
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const TwipsRect&) const = default;
};

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point&) const = default;
};

// A colour as the classic runtime stores it: 0x00BBGGRR, or 0x800000nn for system colour nn.
struct Color {
    std::uint32_t ole = 0;

    static constexpr Color rgb(std::uint32_t rrggbb) {
        return Color{((rrggbb & 0xFF) << 16) | (rrggbb & 0xFF00) | ((rrggbb >> 16) & 0xFF)};
    }
    static constexpr Color stored(std::uint32_t bbggrr) { return Color{bbggrr}; }
    constexpr bool isSystem() const { return (ole & 0x80000000u) != 0; }
    constexpr int systemIndex() const { return static_cast<int>(ole & 0xFF); }
    constexpr int red() const { return static_cast<int>(ole & 0xFF); }
    constexpr int green() const { return static_cast<int>((ole >> 8) & 0xFF); }
    constexpr int blue() const { return static_cast<int>((ole >> 16) & 0xFF); }
    bool operator==(const Color&) const = default;
};

struct Font {
    std::string name;
    double points = 9.0;
    bool bold = false;
    bool underline = false;
    int charset = 0;  // 134 is GB2312
    bool operator==(const Font&) const = default;
};

enum class MousePointer { Default = 0, Crosshair = 2 };

enum class MessageIcon { Error = 16, Information = 64 };

// Window styles for starting a program (the SW_* values).
enum class WindowStyle { Hidden = 0, Normal = 1, Minimized = 2 };

enum class Alignment { Left = 0, Right = 1, Center = 2 };

}  // namespace forms
