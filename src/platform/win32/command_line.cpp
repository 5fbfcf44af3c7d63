#include "platform/win32/command_line.h"

#include "forms/failure.h"

namespace win32 {

namespace {

// Backslashes are literal except before a double quote, where 2n become n and 2n+1 give n
// and a literal quote.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    if (program.find(L'"') != std::wstring::npos) {
        throw forms::Failure("a program name cannot hold a double quote");
    }
    // The first token ends at the next quote, with no escapes.
    std::wstring line = L"\"" + program + L"\"";
    for (const std::wstring& argument : arguments) {
        line += L' ';
        appendQuoted(line, argument);
    }
    return line;
}

}  // namespace win32
