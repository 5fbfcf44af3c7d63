// ShellAboutW in the wide form; the model's UTF-8 texts are converted here.
#include "platform/win32/shell_about_dialog.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include "forms/failure.h"
#include "platform/win32/utf16.h"

namespace win32 {

void ShellAboutDialog::show(forms::NativeHandle owner, const std::string& appText,
                            const std::string& extraText, forms::NativeHandle icon) {
    const std::wstring app = widen(appText);
    const std::wstring extra = widen(extraText);
    if (!ShellAboutW(reinterpret_cast<HWND>(owner), app.c_str(), extra.c_str(),
                     reinterpret_cast<HICON>(icon)))
        throw forms::Failure("the system About dialog cannot be shown");
}

}  // namespace win32
