// The system About dialog shows the texts it is given and returns when it is closed.
#include "platform/win32/shell_about_dialog.h"

#include <windows.h>

#include "check.h"
#include "dialog_driver.h"

WIN32_TEST(ShellAboutDialog, ShowsTheApplicationAndTheExtraText) {
    win32::ShellAboutDialog about;
    bool extraShown = false;
    bool appShown = false;
    dialog_driver::withSteps(
        [&](HWND dialog) {
            extraShown = dialog_driver::hasChildText(dialog, L"Hemrit");
            appShown = dialog_driver::lastCaption().find(L"抓图") != std::wstring::npos;
            dialog_driver::confirm(dialog);
        },
        [&] { about.show(0, "抓图", "Hemrit", 0); });
    EXPECT_TRUE(extraShown);
    EXPECT_TRUE(appShown);
}
