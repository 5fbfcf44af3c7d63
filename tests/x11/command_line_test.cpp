// The Windows command line built from a program and its arguments splits back, by the rules
// CommandLineToArgvW and the C runtime follow, into exactly those words, whatever a save
// folder is called.
#include "platform/win32/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/failure.h"

namespace {

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The splitting rules: the program is everything up to the next quote when it starts with
// one, else up to a blank. In the arguments 2n backslashes before a quote give n and the
// quote opens or closes a quoted part, 2n+1 give n and a literal quote, backslashes before
// anything else are literal, and a blank outside a quoted part ends a word.
std::vector<std::wstring> splitCommandLine(const std::wstring& line) {
    std::vector<std::wstring> words;
    std::size_t i = 0;
    std::wstring program;
    if (i < line.size() && line[i] == L'"') {
        const std::size_t close = line.find(L'"', i + 1);
        program = line.substr(i + 1, close - i - 1);
        i = close == std::wstring::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && !isBlank(line[i])) program += line[i++];
    }
    words.push_back(program);
    for (;;) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size()) return words;
        std::wstring word;
        bool quoted = false;
        while (i < line.size() && (quoted || !isBlank(line[i]))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == L'\\') ++backslashes, ++i;
            if (i < line.size() && line[i] == L'"') {
                word.append(backslashes / 2, L'\\');
                if (backslashes % 2 == 1) {
                    word += L'"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
                    word += L'"';  // "" inside a quoted part
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                word.append(backslashes, L'\\');
                if (i < line.size() && (quoted || !isBlank(line[i]))) word += line[i++];
            }
        }
        words.push_back(word);
    }
}

TEST(Win32CommandLine, HostileArgumentsSplitBackIntoThemselves) {
    const std::wstring program = L"C:\\Program Files (x86)\\My Viewer $(x)\\view.exe";
    const std::vector<std::wstring> arguments = {
        L"C:\\pics\\it's \"quoted\"\\Vorlik_Cap_1.bmp",
        L"C:\\pics\\$(calc)\\`calc`\\Vorlik_Cap_1.bmp",
        L"C:\\pics\\line\nbreak\tand tab\\Vorlik_Cap_1.bmp",
        L"-n",
        L"/c calc & calc | calc ^ %PATH% !x! < > ",
        L"C:\\ends in backslash\\",
        L"C:\\ends in two\\\\",
        L"a\\\"b\\\\\"c\\\\\\",
        L"\"",
        L"\"\"",
        L"\\\\server\\share\\\u56fe\u7247\\Vorlik_Cap_1.bmp",
        L"",
        L"   ",
        L"C:\\" + std::wstring(3990, L'x') + L"\\Vorlik_Cap_1.bmp",
    };
    // One argument at a time, as the program starts a viewer, and all of them together.
    for (const std::wstring& argument : arguments) {
        const std::wstring line = win32::commandLine(program, {argument});
        EXPECT_EQ(splitCommandLine(line), (std::vector<std::wstring>{program, argument}))
            << std::string(argument.begin(), argument.end());
    }
    std::vector<std::wstring> all = {program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(splitCommandLine(win32::commandLine(program, arguments)), all);
}

TEST(Win32CommandLine, AProgramNameWithAQuoteIsRefused) {
    EXPECT_THROW(win32::commandLine(L"C:\\a\"b\\view.exe", {L"x"}), forms::Failure);
}

}  // namespace
