// UTF-8 texts of the model and the UTF-16 texts of the wide Win32 calls.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The UTF-16 offset of the character (code point) at index characters of text, and back;
// both stop at the end of the text.
int utf16Offset(std::wstring_view text, int characters);
int characterIndex(std::wstring_view text, int utf16Offset);

}  // namespace win32
