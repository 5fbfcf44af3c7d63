// The selection outline's four edge windows on the real system: in the first pixel row and
// column outside the rectangle at the desktop's scaling, left of and above the primary
// monitor's origin as well.
#include <windows.h>

#include "check.h"
#include "platform/win32/gdi_screen_source.h"
#include "platform/win32/win32_runtime.h"
#include "selection/show_rect.h"

namespace {

struct QuitDrained {
    ~QuitDrained() {
        MSG message;
        while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
};

RECT screenRectOf(const selection::clsShowRect& outline, int edge) {
    RECT rect{};
    GetWindowRect(reinterpret_cast<HWND>(outline.edge(edge).hWnd()), &rect);
    return rect;
}

bool same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

WIN32_TEST(Outline, EdgesLieInTheFirstPixelsOutsideTheRectangle) {
    QuitDrained drained;
    win32::Win32Runtime runtime(GetModuleHandleW(nullptr));
    win32::GdiScreenSource screen;
    {
        selection::clsShowRect outline(runtime, screen);
        struct Place {
            int left, top, width, height;
        };
        // Odd places and sizes, and a monitor's worth left of and above the primary one.
        const Place places[] = {{391, 311, 300, 200}, {1, 1, 1277, 1021}, {-1921, -1081, 201, 137}};
        for (const Place& p : places) {
            outline.ShowRect(p.left, p.top, p.width, p.height, true);
            const RECT left{p.left - 1, p.top, p.left, p.top + p.height};
            const RECT top{p.left, p.top - 1, p.left + p.width, p.top};
            const RECT right{p.left + p.width, p.top, p.left + p.width + 1, p.top + p.height};
            const RECT bottom{p.left, p.top + p.height, p.left + p.width, p.top + p.height + 1};
            EXPECT_TRUE(same(screenRectOf(outline, selection::clsShowRect::Left), left));
            EXPECT_TRUE(same(screenRectOf(outline, selection::clsShowRect::Top), top));
            EXPECT_TRUE(same(screenRectOf(outline, selection::clsShowRect::Right), right));
            EXPECT_TRUE(same(screenRectOf(outline, selection::clsShowRect::Bottom), bottom));
        }
        outline.Hide();
    }
}
