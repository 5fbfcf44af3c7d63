// Command lines that the system splits back into exactly the arguments they came from.
#include "platform/win32/command_line.h"

#include <windows.h>
// Needs the types of windows.h.
#include <shellapi.h>

#include "check.h"
#include "forms/failure.h"
#include "platform/win32/utf16.h"

// The system's own splitter is the judge. Its difficult rule is that backslashes are ordinary
// until a quote follows them, so a folder ending in a backslash could swallow the closing quote of
// its argument.
WIN32_TEST(CommandLine, ArgumentsComeBackUnchanged) {
    const std::vector<std::vector<std::string>> cases = {
        {"Z:\\tmp\\a folder\\", "Z:\\tmp\\Vorlik_Cap_1.bmp"},
        {""},
        {"plain", "two words", "tab\there"},
        {"say \"hi\"", "\"", "\\\"", "a\\\\\"b"},
        {"trailing\\", "trailing\\\\", "\\\\server\\share\\"},
        {"C:\\抓取的图片\\", "\xF0\x9F\x93\xB7"},
        {"\" & calc.exe & \"", "x\" \"y"},
    };
    // The space in the path means the program itself has to be quoted too.
    const std::wstring program = L"C:\\Program Files\\viewer.exe";
    for (const auto& arguments : cases) {
        std::vector<std::wstring> wide;
        for (const auto& argument : arguments) wide.push_back(win32::widen(argument));
        const std::wstring line = win32::commandLine(program, wide);
        int count = 0;
        wchar_t** parsed = CommandLineToArgvW(line.c_str(), &count);
        EXPECT_TRUE(parsed != nullptr);
        // Without a result there is nothing to compare or to free.
        if (!parsed) continue;
        EXPECT_EQ(count, static_cast<int>(arguments.size()) + 1);
        EXPECT_EQ(win32::narrow(parsed[0]), win32::narrow(program));
        // Bounded by both counts, so a line split into too many or too few parts fails above
        // without reading past either list.
        for (int i = 1; i < count && i <= static_cast<int>(arguments.size()); ++i) {
            EXPECT_EQ(win32::narrow(parsed[i]), arguments[static_cast<std::size_t>(i - 1)]);
        }
        // The strings lie in the same block as the array, so one call frees them together.
        LocalFree(parsed);
    }
}

// The splitter knows no escape for a quote inside the program name, so such a line could not be
// split back.
WIN32_TEST(CommandLine, ProgramWithAQuoteIsRefused) {
    EXPECT_THROW(win32::commandLine(L"a\"b.exe", {}), forms::Failure);
}

WIN32_TEST(Utf16, OffsetsCountCharactersNotUnits) {
    // The literal is in two pieces because "b" is a hex digit and would be read as part of the
    // escape before it.
    const std::wstring text = win32::widen(
        "a中\xF0\x9F\x93\xB7"
        "b");
    // The camera takes two UTF-16 units: 1 + 1 + 2 + 1 = 5 for four characters.
    EXPECT_EQ(static_cast<int>(text.size()), 5);
    EXPECT_EQ(win32::utf16Offset(text, 2), 2);
    // Three characters are 1 + 1 + 2 = 4 units, and an index of 9, past the end, is held at the
    // length of 5.
    EXPECT_EQ(win32::utf16Offset(text, 3), 4);
    EXPECT_EQ(win32::utf16Offset(text, 9), 5);
    // The way back: unit 4 is where "b" starts, the character with index 3, and the end at 5 is
    // index 4.
    EXPECT_EQ(win32::characterIndex(text, 4), 3);
    EXPECT_EQ(win32::characterIndex(text, 5), 4);
    EXPECT_EQ(win32::narrow(text), std::string("a中\xF0\x9F\x93\xB7"
                                               "b"));
}
