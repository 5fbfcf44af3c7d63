// The registry store against the real registry, under an application name of its own.
#include "platform/win32/registry_store.h"

#include <windows.h>

#include <string>

#include "check.h"
#include "forms/failure.h"

namespace {

// The process id keeps two runs at the same time out of each other's keys.
const std::string kApplication = "Vorlik_grab_win32_tests_" + std::to_string(GetCurrentProcessId());
const wchar_t kVorlik[] = L"Software\\Vorlik";

// Widening char by char is right here because the name is plain ASCII; UTF-8 text would come out
// garbled.
std::wstring applicationPath() {
    return std::wstring(kVorlik) + L"\\" + std::wstring(kApplication.begin(), kApplication.end());
}

// Removes the test's own application key when a case ends.
struct Cleanup {
    // Deletes the application's key with its sections and values but leaves the parent key. A case
    // that wrote nothing gets an error code back, which is ignored.
    ~Cleanup() { RegDeleteTreeW(HKEY_CURRENT_USER, applicationPath().c_str()); }
};

}  // namespace

WIN32_TEST(RegistryStore, RoundTripsTextsOfEveryKind) {
    Cleanup cleanup;
    win32::RegistryStore store;
    const struct {
        const char* key;
        std::string text;
    } cases[] = {
        {"P", "C:\\抓取的图片\\"},
        {"Text1", "200"},
        {"Empty", ""},
        {"Tabs", "a\t\tb"},
        {"Emoji", "\xF0\x9F\x93\xB7 照片"},
        {"Long", std::string(1 << 20, 'x')},
    };
    // Everything is written before anything is read, so an entry that overwrote another would show
    // up as a wrong text. The longest text has 1 << 20 = 1048576 characters.
    for (const auto& c : cases) store.set(kApplication, "Form1", c.key, c.text);
    for (const auto& c : cases) {
        const std::optional<std::string> read = store.get(kApplication, "Form1", c.key);
        EXPECT_TRUE(read.has_value());
        if (read) EXPECT_TRUE(*read == c.text);
    }
}

WIN32_TEST(RegistryStore, WritesOneStringValuePerKeyUnderTheSection) {
    Cleanup cleanup;
    win32::RegistryStore store;
    store.set(kApplication, "Form1", "ChOp", "1");
    store.set(kApplication, "Form1", "ChOp", "0");
    // The size goes in as bytes, not characters: 8 wide characters are 16 bytes.
    wchar_t value[8] = {};
    DWORD bytes = sizeof value;
    DWORD type = 0;
    const std::wstring section = applicationPath() + L"\\Form1";
    // RRF_RT_ANY accepts whatever type is stored, so a wrong type is reported by the check below
    // and not as a failed read.
    EXPECT_EQ(
        RegGetValueW(HKEY_CURRENT_USER, section.c_str(), L"ChOp", RRF_RT_ANY, &type, value, &bytes),
        ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_TRUE(std::wstring(value) == L"0");
}

// Three depths of absence are tried: no application key yet, a section without the value, and an
// application without the section.
WIN32_TEST(RegistryStore, MissingEntriesAreNothing) {
    Cleanup cleanup;
    win32::RegistryStore store;
    EXPECT_TRUE(!store.get(kApplication, "Form1", "P").has_value());
    store.set(kApplication, "Form1", "P", "x");
    EXPECT_TRUE(!store.get(kApplication, "Form1", "Text1").has_value());
    EXPECT_TRUE(!store.get(kApplication, "About", "P").has_value());
}

WIN32_TEST(RegistryStore, ValuesOfAnotherTypeAreUnreadable) {
    Cleanup cleanup;
    win32::RegistryStore store;
    store.set(kApplication, "Form1", "P", "x");
    const std::wstring section = applicationPath() + L"\\Form1";
    const DWORD number = 1;
    // Three bytes are not even a whole number of UTF-16 units.
    const BYTE binary[3] = {0xFF, 0x00, 0x41};
    RegSetKeyValueW(HKEY_CURRENT_USER, section.c_str(), L"Check1", REG_DWORD, &number,
                    sizeof number);
    RegSetKeyValueW(HKEY_CURRENT_USER, section.c_str(), L"Text1", REG_BINARY, binary,
                    sizeof binary);
    EXPECT_THROW(store.get(kApplication, "Form1", "Check1"), forms::Failure);
    EXPECT_THROW(store.get(kApplication, "Form1", "Text1"), forms::Failure);
    // The unreadable neighbours do not spoil a string in the same section.
    EXPECT_TRUE(store.get(kApplication, "Form1", "P") == std::optional<std::string>("x"));
}

WIN32_TEST(RegistryStore, StringsWrittenByOthersEndAtTheirFirstNul) {
    Cleanup cleanup;
    win32::RegistryStore store;
    store.set(kApplication, "Form1", "P", "x");
    const std::wstring section = applicationPath() + L"\\Form1";
    // The array holds 8 wide characters, the inner and the final NUL included, so 16 bytes are
    // stored and the text read back must stop after "abc".
    const wchar_t embedded[] = L"abc\0def";
    // Two characters without a NUL: the 4 stored bytes are the whole value, and the store has to
    // end the text itself.
    const wchar_t unterminated[] = {L'g', L'h'};
    RegSetKeyValueW(HKEY_CURRENT_USER, section.c_str(), L"P", REG_SZ, embedded, sizeof embedded);
    RegSetKeyValueW(HKEY_CURRENT_USER, section.c_str(), L"Text1", REG_SZ, unterminated,
                    sizeof unterminated);
    EXPECT_TRUE(store.get(kApplication, "Form1", "P") == std::optional<std::string>("abc"));
    EXPECT_TRUE(store.get(kApplication, "Form1", "Text1") == std::optional<std::string>("gh"));
}
