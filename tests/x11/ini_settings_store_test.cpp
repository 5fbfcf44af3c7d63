// The INI settings store: texts round-trip verbatim, damaged files are survived, write errors
// reported.
#include "platform/x11/ini_settings_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "forms/failure.h"

namespace {

namespace fs = std::filesystem;

struct IniStoreTest : ::testing::Test {
    fs::path root;
    std::unique_ptr<x11::IniSettingsStore> store;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "grab-ini-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        store = std::make_unique<x11::IniSettingsStore>(root.string());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path file() const { return root / "Vorlik" / "Vorlik_grab.ini"; }
    void writeFile(const std::string& bytes) {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << bytes;
    }
    std::string readFile() const {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(IniStoreTest, TextsRoundTripVerbatim) {
    const std::string texts[] = {
        "/home/me/截图/",
        "",
        "C:\\pics\\",
        "\"quoted\" and 'single'",
        "line one\nline two\r\n",
        "a\tb\t\tc",
        "-1",
        "  padded  ",
        "a, b, c",
        "@Variant(\\0\\0\\0\\x7f)",
        "@ByteArray(x)",
        "semi;colon # hash = equals [brackets]",
        std::string(1 << 20, 'x'),
    };
    const int count = static_cast<int>(std::size(texts));
    for (int i = 0; i < count; ++i)
        store->set("Vorlik_grab", "Form1", "K" + std::to_string(i), texts[i]);
    // A copy under a new name is parsed afresh, not answered from what QSettings holds.
    fs::copy_file(file(), root / "Vorlik" / "Vorlik_copy.ini");
    for (int i = 0; i < count; ++i) {
        const std::string key = "K" + std::to_string(i);
        EXPECT_EQ(store->get("Vorlik_copy", "Form1", key), texts[i]) << texts[i].substr(0, 40);
    }
}

TEST_F(IniStoreTest, EntriesLiveInOneFilePerApplicationWithASectionPerForm) {
    store->set("Vorlik_grab", "Form1", "P", "/home/me/");
    store->set("Vorlik_grab", "Form1", "Op1", "True");
    const std::string contents = readFile();
    EXPECT_TRUE(contents.starts_with("[Form1]\n")) << contents;
    EXPECT_NE(contents.find("\nP=/home/me/\n"), std::string::npos) << contents;
    EXPECT_NE(contents.find("\nOp1=True\n"), std::string::npos) << contents;
    EXPECT_EQ(store->get("Vorlik_grab", "Form1", "Missing"), std::nullopt);
    EXPECT_EQ(store->get("Vorlik_grab", "About", "P"), std::nullopt);
    EXPECT_EQ(store->get("Vorlik_other", "Form1", "P"), std::nullopt);
    EXPECT_FALSE(fs::exists(root / "Vorlik" / "Vorlik_other.ini"));
}

TEST_F(IniStoreTest, TheConfigRootFollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string before = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    EXPECT_EQ(x11::IniSettingsStore::defaultConfigRoot(), root.string());
    setenv("XDG_CONFIG_HOME", "relative/path", 1);
    EXPECT_EQ(x11::IniSettingsStore::defaultConfigRoot(),
              QDir::homePath().toStdString() + "/.config");
    if (saved) {
        setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_EQ(store->filePath("Vorlik_grab"), (root / "Vorlik" / "Vorlik_grab.ini").string());
}

TEST_F(IniStoreTest, EntriesThatAreNotTextAreUnreadable) {
    writeFile(
        "[Form1]\nList=a,b\nBytes=@ByteArray(abc)\nNumber=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n"
        "Plain=ok\n");
    for (const char* key : {"List", "Bytes", "Number"}) {
        EXPECT_THROW(store->get("Vorlik_grab", "Form1", key), forms::Failure) << key;
    }
    EXPECT_EQ(store->get("Vorlik_grab", "Form1", "Plain"), "ok");
}

TEST_F(IniStoreTest, ADamagedFileIsReadWithoutHarmAndCanBeWrittenAgain) {
    std::mt19937 random(9);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const std::string files[] = {
        noise,
        "[Form1\nP=/x/\n",
        "[Form1]\nP\n=\n==\n[]\n\\\n@Variant(\\xff\\xff\\xff\\xff\\xff)\n",
        "[Form1]\nP=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5garbage\\xff\\xff)\n",
        "\xef\xbb\xbf[Form1]\nP=\xff\xfe\x80\n",
    };
    for (const std::string& bytes : files) {
        writeFile(bytes);
        for (const char* key : {"P", "ChOp", "Op0"}) {
            try {
                store->get("Vorlik_grab", "Form1", key);
            } catch (const forms::Failure&) {
            }
        }
        EXPECT_NO_THROW(store->set("Vorlik_grab", "Form1", "P", "/fresh/"));
        EXPECT_EQ(store->get("Vorlik_grab", "Form1", "P"), "/fresh/");
    }
}

TEST_F(IniStoreTest, WritingOverADamagedFileKeepsWhatCouldBeRead) {
    writeFile("[Form1]\nP=/kept/\nbroken line\n[About]\nk=v\n[Broken\n");
    store->set("Vorlik_grab", "Form1", "ChOp", "0");
    EXPECT_EQ(store->get("Vorlik_grab", "Form1", "ChOp"), "0");
    EXPECT_EQ(store->get("Vorlik_grab", "Form1", "P"), "/kept/");
    EXPECT_EQ(store->get("Vorlik_grab", "About", "k"), "v");
    EXPECT_EQ(readFile().find("broken line"), std::string::npos);
}

TEST_F(IniStoreTest, AFileThatCannotBeWrittenFails) {
    store->set("Vorlik_grab", "Form1", "P", "/before/");
    fs::create_directory(root / "Vorlik" / "Vorlik_dir.ini");
    EXPECT_THROW(store->set("Vorlik_dir", "Form1", "P", "/x/"), forms::Failure);

    fs::create_directory(root / "elsewhere");
    std::ofstream(root / "elsewhere" / "Vorlik") << "a file where the folder should be";
    x11::IniSettingsStore blocked((root / "elsewhere").string());
    EXPECT_THROW(blocked.set("Vorlik_grab", "Form1", "P", "/x/"), forms::Failure);

    if (geteuid() != 0) {
        fs::permissions(file(), fs::perms::owner_read);
        EXPECT_THROW(store->set("Vorlik_grab", "Form1", "P", "/after/"), forms::Failure);
        fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(store->get("Vorlik_grab", "Form1", "P"), "/before/");
}

}  // namespace
