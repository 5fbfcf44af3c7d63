#include "platform/win32/utf16.h"

#include <windows.h>

#include <algorithm>

namespace win32 {

namespace {

bool isLeadSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

bool isTrailSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int size = static_cast<int>(utf16.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

int utf16Offset(std::wstring_view text, int characters) {
    std::size_t offset = 0;
    for (int i = 0; i < characters && offset < text.size(); ++i) {
        const bool pair = isLeadSurrogate(text[offset]) && offset + 1 < text.size() &&
                          isTrailSurrogate(text[offset + 1]);
        offset += pair ? 2 : 1;
    }
    return static_cast<int>(offset);
}

int characterIndex(std::wstring_view text, int utf16Offset) {
    int characters = 0;
    const std::size_t end = std::min(text.size(), static_cast<std::size_t>(utf16Offset));
    for (std::size_t i = 0; i < end; ++i) {
        if (!isTrailSurrogate(text[i])) ++characters;
    }
    return characters;
}

}  // namespace win32
