// UTF-8 for the tests' pipe, UTF-16 for the Win32 API.
#pragma once

#include <windows.h>

#include <string>

std::wstring wide(const std::string& text);
std::string utf8(const std::wstring& text);
// The window's title or text.
std::wstring textOf(HWND window);
