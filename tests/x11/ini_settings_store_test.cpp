// The INI settings store: texts round-trip verbatim, damaged files are survived, write errors
// reported.
#include "platform/qt/ini_settings_store.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QSettings>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "forms/failure.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a folder and a store of its own. writeFile and readFile go past the store to the
// bytes on disk, so a test can plant a file the store would not write, or check exactly what it
// wrote.
struct IniStoreTest : ::testing::Test {
    fs::path root;
    std::unique_ptr<qt::IniSettingsStore> store;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "grab-ini-XXXXXX").string();
        // mkdtemp replaces the six X's in the string itself, so root can be taken from pattern
        // only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        store = std::make_unique<qt::IniSettingsStore>(root.string());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path file() const { return root / "Vorlik" / "Vorlik_grab.ini"; }
    void writeFile(const std::string& bytes) {
        fs::create_directories(file().parent_path());
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // store can read the bytes right afterwards. Binary mode keeps every byte as given.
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
        // U+FEFF where a piece of the value starts: at its start, after a quote, an escape.
        "\xef\xbb\xbf/tmp/x/",
        "\"\xef\xbb\xbf\"",
        "a\n\xef\xbb\xbf\\\xef\xbb\xbf",
        " \xef\xbb\xbf, \xef\xbb\xbf ",
    };
    const int count = static_cast<int>(std::size(texts));
    // All the texts go into one file, so each write also has to carry over those before it, the
    // one of 1 MiB included.
    for (int i = 0; i < count; ++i)
        store->set("Vorlik_grab", "Form1", "K" + std::to_string(i), texts[i]);
    // A copy under a new name is parsed afresh, not answered from what QSettings holds.
    fs::copy_file(file(), root / "Vorlik" / "Vorlik_copy.ini");
    for (int i = 0; i < count; ++i) {
        const std::string key = "K" + std::to_string(i);
        EXPECT_EQ(store->get("Vorlik_copy", "Form1", key), texts[i]) << texts[i].substr(0, 40);
    }
}

// Each text beside the line Qt's IniFormat writes for it.
const struct {
    // A std::string, since one text holds a NUL: "nul\0" and "7" are 5 characters, and the literal
    // is split because \07 would be read as one octal escape.
    std::string text;
    // What follows "P=" in the file. After \x1 the characters 1 and f would be read as more hex
    // digits, so they are written as \x31 and \x66. A leading @ is doubled, so that text such as
    // "@ByteArray(x)" is not taken for a typed value.
    std::string line;
} kEscapes[] = {
    {"/home/me/截图/", "/home/me/截图/"},
    {"", ""},
    {"-rf", "-rf"},
    {"C:\\pics\\", "C:\\\\pics\\\\"},
    {"say \"hi\" 'there'", "say \\\"hi\\\" 'there'"},
    {"one\ntwo\r\n", "one\\ntwo\\r\\n"},
    {"a\tb\a\b\f\v", "a\\tb\\a\\b\\f\\v"},
    {"\x01"
     "1f\x1b",
     "\\x1\\x31\\x66\\x1b"},
    {std::string("nul\0"
                 "7",
                 5),
     "@String(nul\\0\\x37)"},
    {"  padded  ", "\"  padded  \""},
    {" lead", "\" lead\""},
    {"a, b", "\"a, b\""},
    {"x;y", "\"x;y\""},
    {"k=v", "\"k=v\""},
    {"$(rm -rf ~) `id` #", "$(rm -rf ~) `id` #"},
    {"[Form1]", "[Form1]"},
    {"@Variant(\\0\\0\\0\\x7f)", "@@Variant(\\\\0\\\\0\\\\0\\\\x7f)"},
    {"@ByteArray(x)", "@@ByteArray(x)"},
    {"@", "@@"},
};

TEST_F(IniStoreTest, ValuesAreWrittenWithQtsEscapesAndReadBack) {
    for (const auto& c : kEscapes) {
        store->set("Vorlik_grab", "Form1", "P", c.text);
        // The whole file is compared, so this also shows that each write replaces the P before it
        // and adds no second line for it.
        EXPECT_EQ(readFile(), "[Form1]\nP=" + c.line + "\n") << c.text;
        EXPECT_EQ(store->get("Vorlik_grab", "Form1", "P"), c.text) << c.line;
    }
}

TEST_F(IniStoreTest, FilesOfQSettingsReadTheSameAndTheirsReadOurs) {
    const QString theirs = QString::fromStdString((root / "Vorlik" / "Vorlik_qt.ini").string());
    // In QSettings' order, which sorts the keys of one write.
    const auto keyOf = [](std::size_t i) { return "K" + std::string(1, char('a' + i)); };
    const QString ours = QString::fromStdString(file().string());
    {
        // QSettings writes its pending changes when it is destroyed, so this block has to end
        // before the store reads the file.
        QSettings qt(theirs, QSettings::IniFormat);
        for (std::size_t i = 0; i < std::size(kEscapes); ++i)
            qt.setValue("Form1/" + QString::fromStdString(keyOf(i)),
                        QString::fromStdString(kEscapes[i].text));
        qt.setValue("Other/P", "x");
    }
    for (std::size_t i = 0; i < std::size(kEscapes); ++i) {
        const std::string key = keyOf(i);
        EXPECT_EQ(store->get("Vorlik_qt", "Form1", key), kEscapes[i].text) << kEscapes[i].line;
        store->set("Vorlik_grab", "Form1", key, kEscapes[i].text);
    }
    store->set("Vorlik_grab", "Other", "P", "x");
    std::ifstream in(theirs.toStdString(), std::ios::binary);
    // The second section brings the separator between sections into the comparison, which is byte
    // for byte.
    EXPECT_EQ(readFile(), std::string(std::istreambuf_iterator<char>(in), {}));

    // Opened only after the last write, so that QSettings parses the finished file.
    QSettings qt(ours, QSettings::IniFormat);
    for (std::size_t i = 0; i < std::size(kEscapes); ++i) {
        EXPECT_EQ(qt.value("Form1/" + QString::fromStdString(keyOf(i))),
                  QString::fromStdString(kEscapes[i].text))
            << kEscapes[i].line;
    }
}

TEST_F(IniStoreTest, HandWrittenEntriesFollowTheIniRules) {
    const struct {
        // An unknown escape such as \q vanishes, a backslash at a line's end joins the next line,
        // \101 is octal for A, and %50 in a key is P. The bytes ff and fe are not valid UTF-8, and
        // each becomes U+FFFD, which is ef bf bd.
        std::string line;
        std::string text;
    } cases[] = {
        {"P= spaced \t ", "spaced"},
        {"P=\"  kept  \"", "  kept  "},
        {"P=\"half\" quoted", "halfquoted"},
        {"P=\"a;b,c\"", "a;b,c"},
        {"P=v ;comment", "v"},
        {"P=\\x622a\\x56fe", "截图"},
        {"P=\\101\\x42", "AB"},
        {"P=\\q\\'", "'"},
        {"P=first\\\nsecond", "firstsecond"},
        {"P=\"two\nlines\"", "two\nlines"},
        {"P=@@at", "@at"},
        {"P=@String(a\\0b)", std::string("a\0b", 3)},
        {"  P  =x", "x"},
        {"%50=percent", "percent"},
        {"P=\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        // The P in [Other] is a decoy that must not be returned. The blanks inside [ Form1 ] and
        // the carriage returns make every case also depend on both being trimmed.
        writeFile("; comment\n[Other]\nP=no\n\n[ Form1 ]\r\n" + c.line + "\r\n");
        EXPECT_EQ(store->get("Vorlik_grab", "Form1", "P"), c.text) << c.line;
    }
    // [General] holds the keys without a section and is read with an empty form name, so a section
    // really called General is written [%General]. In names a backslash stands for '/' and %20 for
    // a blank.
    writeFile("[General]\nP=top\n[%General]\nP=named\n[a\\b%20c]\nP=path\n");
    EXPECT_EQ(store->get("Vorlik_grab", "", "P"), "top");
    EXPECT_EQ(store->get("Vorlik_grab", "General", "P"), "named");
    EXPECT_EQ(store->get("Vorlik_grab", "a/b c", "P"), "path");
}

TEST_F(IniStoreTest, EntriesLiveInOneFilePerApplicationWithASectionPerForm) {
    store->set("Vorlik_grab", "Form1", "P", "/home/me/");
    store->set("Vorlik_grab", "Form1", "Op1", "True");
    const std::string contents = readFile();
    // The line break in front of each searched entry ties it to the start of a line, so a longer
    // key ending in P would not match.
    EXPECT_TRUE(contents.starts_with("[Form1]\n")) << contents;
    EXPECT_NE(contents.find("\nP=/home/me/\n"), std::string::npos) << contents;
    EXPECT_NE(contents.find("\nOp1=True\n"), std::string::npos) << contents;
    // A missing key, section or file all give nullopt, which differs from the empty text of an
    // entry that is there. Reading must not create the file either, as the last check shows.
    EXPECT_EQ(store->get("Vorlik_grab", "Form1", "Missing"), std::nullopt);
    EXPECT_EQ(store->get("Vorlik_grab", "About", "P"), std::nullopt);
    EXPECT_EQ(store->get("Vorlik_other", "Form1", "P"), std::nullopt);
    EXPECT_FALSE(fs::exists(root / "Vorlik" / "Vorlik_other.ini"));
}

TEST_F(IniStoreTest, TheConfigRootFollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied, because the setenv calls below may invalidate the pointer getenv returned.
    const std::string before = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    EXPECT_EQ(qt::IniSettingsStore::defaultConfigRoot(), root.string());
    // A relative path in XDG_CONFIG_HOME is ignored and the default under the home folder is used.
    // The variable is read on each call, so the second answer differs from the first.
    setenv("XDG_CONFIG_HOME", "relative/path", 1);
    EXPECT_EQ(qt::IniSettingsStore::defaultConfigRoot(),
              QDir::homePath().toStdString() + "/.config");
    // A variable that was unset is unset again rather than left empty.
    if (saved) {
        setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    // The store keeps the root it was constructed with, whatever the variable says.
    EXPECT_EQ(store->filePath("Vorlik_grab"), (root / "Vorlik" / "Vorlik_grab.ini").string());
}

TEST_F(IniStoreTest, EntriesThatAreNotTextAreUnreadable) {
    writeFile(
        "[Form1]\nList=a,b\nBytes=@ByteArray(abc)\nNumber=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n"
        "Plain=ok\n");
    // A bare comma makes a list, and the @ tags mark typed values. Such an entry exists, so it is
    // reported as a Failure and not as nullopt, which would make it look unset.
    const auto unreadable = [&] {
        for (const char* key : {"List", "Bytes", "Number"}) {
            EXPECT_THROW(store->get("Vorlik_grab", "Form1", key), forms::Failure) << key;
        }
    };
    unreadable();
    EXPECT_EQ(store->get("Vorlik_grab", "Form1", "Plain"), "ok");
    // Kept as they stand, neither decoded nor turned into texts by a write beside them.
    store->set("Vorlik_grab", "Form1", "Plain", "new");
    unreadable();
    EXPECT_NE(readFile().find("\nNumber=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n"),
              std::string::npos);
}

TEST_F(IniStoreTest, ADamagedFileIsReadWithoutHarmAndCanBeWrittenAgain) {
    // The fixed seed gives the same noise on every run and platform, so a failure can be repeated.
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
            // A damaged entry may be read, be missing or be refused with a Failure. Another kind
            // of exception is not caught here and fails the test.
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
    // Writing ChOp rebuilds the file from the entries that were understood: P and the k of another
    // section survive, while the line without an equals sign is gone.
    store->set("Vorlik_grab", "Form1", "ChOp", "0");
    EXPECT_EQ(store->get("Vorlik_grab", "Form1", "ChOp"), "0");
    EXPECT_EQ(store->get("Vorlik_grab", "Form1", "P"), "/kept/");
    EXPECT_EQ(store->get("Vorlik_grab", "About", "k"), "v");
    EXPECT_EQ(readFile().find("broken line"), std::string::npos);
}

TEST_F(IniStoreTest, WritesReplaceTheFileWholeAndLoseNoEntryToAnotherWriter) {
    store->set("Vorlik_grab", "Form1", "P", "/x/");
    const auto writer = [&](const std::string& key) {
        // Each thread has a store of its own, so nothing but the lock on the file keeps the two
        // apart.
        qt::IniSettingsStore own(root.string());
        // Every set reads the file, changes one entry and writes it back. If both threads read the
        // same state, the later write would drop the other's entry; with the lock held across the
        // whole step all 40 survive.
        for (int i = 0; i < 20; ++i) own.set("Vorlik_grab", "Form1", key + std::to_string(i), key);
    };
    std::thread a(writer, "A");
    std::thread b(writer, "B");
    a.join();
    b.join();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(store->get("Vorlik_grab", "Form1", "A" + std::to_string(i)), "A") << i;
        EXPECT_EQ(store->get("Vorlik_grab", "Form1", "B" + std::to_string(i)), "B") << i;
    }
    // No temporary file is left, and no lock file: the lock is on the settings file itself.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / "Vorlik"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Vorlik_grab.ini"}));
}

TEST_F(IniStoreTest, AFileTooLargeToReadIsRefusedAndKept) {
    // The value alone is 67,108,865 bytes, one more than 64 MiB.
    writeFile("[Form1]\nP=" + std::string((64 << 20) + 1, 'x') + "\n");
    EXPECT_THROW(store->get("Vorlik_grab", "Form1", "P"), forms::Failure);
    // A write needs the other entries first, so it is refused as well; going ahead without them
    // would replace the file with just the new entry. The size check then shows that it was not
    // cut down.
    EXPECT_THROW(store->set("Vorlik_grab", "Form1", "P", "/x/"), forms::Failure);
    EXPECT_GT(fs::file_size(file()), std::uintmax_t{64} << 20);
}

TEST_F(IniStoreTest, AValueCutOffByTheEndOfTheFileDoesNotSwallowTheNextEntry) {
    const struct {
        std::string last;
        std::optional<std::string> text;  // nothing: unreadable
    } cases[] = {
        {"P=\"open  ", "open  "},
        {"P=open \\", "open "},
        {"P=\"@Variant(\\", std::nullopt},
        {"P=a,\"b", std::nullopt},
    };
    for (const auto& c : cases) {
        // No line break follows the last entry. After P="open an appended Z=z would still be
        // inside the quotes, and after a final backslash it would be joined to P, so the write has
        // to end the value first.
        writeFile("[Form1]\n" + c.last);
        store->set("Vorlik_grab", "Form1", "Z", "z");
        EXPECT_EQ(store->get("Vorlik_grab", "Form1", "Z"), "z") << c.last;
        if (c.text) {
            EXPECT_EQ(store->get("Vorlik_grab", "Form1", "P"), c.text) << c.last;
        } else {
            // An entry that could not be read before stays unreadable: finishing the file must not
            // turn a list or a typed value into a text.
            EXPECT_THROW(store->get("Vorlik_grab", "Form1", "P"), forms::Failure) << c.last;
        }
    }
}

TEST_F(IniStoreTest, AFileThatCannotBeWrittenFails) {
    store->set("Vorlik_grab", "Form1", "P", "/before/");
    fs::create_directory(root / "Vorlik" / "Vorlik_dir.ini");
    EXPECT_THROW(store->set("Vorlik_dir", "Form1", "P", "/x/"), forms::Failure);

    fs::create_directory(root / "elsewhere");
    // A plain file where the folder is needed makes creating the folder fail, before there is a
    // settings file to open.
    std::ofstream(root / "elsewhere" / "Vorlik") << "a file where the folder should be";
    qt::IniSettingsStore blocked((root / "elsewhere").string());
    EXPECT_THROW(blocked.set("Vorlik_grab", "Form1", "P", "/x/"), forms::Failure);

    // Root may write whatever the permission bits say, so this part is left out for it. Renaming a
    // new file over the old one needs rights on the folder only, so the refusal has to come from
    // the file's own bits.
    if (geteuid() != 0) {
        fs::permissions(file(), fs::perms::owner_read);
        EXPECT_THROW(store->set("Vorlik_grab", "Form1", "P", "/after/"), forms::Failure);
        fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(store->get("Vorlik_grab", "Form1", "P"), "/before/");
}

// Damaged files the fuzzer found: a write of one entry reads back as written and leaves every
// other entry as it read before.
TEST_F(IniStoreTest, AWriteLeavesEveryOtherEntryAsItReadWhateverTheFileHeld) {
    const std::string files[] = {
        // An open quote spanning lines, and a last line ending in a backslash and a carriage
        // return with no newline after it.
        "\xef\xbb\xbf[Form1]\r\nQ=\"C:Text1=x]\xc2\xc2\xc2\xc2]\r\n=P=\"\xff\xff\xff\xff"
        "C:\\\"\\\r",
        "[Form1]\nQ=a,b\\\r",
        "[Form1]\nQ=x\\\n\r",
        // A key ending in '/', which a backslash would stand for in the file.
        "[Form1]\nQ%2F=v\nQ=w\n",
        "[Form1]\nQ\\\\%2F=v\n",
    };
    // Besides the key that is written, these are names the damage could produce or confuse: Q with
    // slashes after it, Text1 from inside the open quote, and the empty key of a line that starts
    // with an equals sign.
    const char* const keys[] = {"P", "Q", "Q/", "Q///", "Text1", ""};
    for (const std::string& bytes : files) {
        writeFile(bytes);
        const auto read = [&](const char* key) -> std::optional<std::string> {
            try {
                return store->get("Vorlik_grab", "Form1", key);
            } catch (const forms::Failure&) {
                // A refusal becomes a value, so that the three outcomes, a text, nothing and a
                // refusal, can be compared before and after the write.
                return "refused";
            }
        };
        std::map<std::string, std::optional<std::string>> before;
        // The reference is what the store itself read from the damaged file, not a fixed text: the
        // test asks that a write changes no reading, whatever that reading was.
        for (const char* key : keys) before[key] = read(key);
        store->set("Vorlik_grab", "Form1", "P", "/written/");
        EXPECT_EQ(read("P"), "/written/") << bytes;
        for (const char* key : keys) {
            if (std::string(key) == "P") continue;
            EXPECT_EQ(read(key), before[key]) << bytes << key;
        }
    }
}

// Whatever is found in the file's place, reading it never waits and never reads more than
// the cap; the thing stays as it was.
TEST_F(IniStoreTest, AnythingButARegularFileIsRefusedAtOnceAndLeftAlone) {
    const struct {
        const char* what;
        // Makes the thing at the settings file's path. The ASSERT in some of these leaves only the
        // lambda, not the test.
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
        {"a link to a FIFO",
         [](const fs::path& at) {
             ASSERT_EQ(mkfifo((at.string() + ".fifo").c_str(), 0600), 0);
             fs::create_symlink(at.string() + ".fifo", at);
         }},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
    };
    for (const auto& c : cases) {
        fs::remove_all(root / "Vorlik");
        fs::create_directories(root / "Vorlik");
        c.make(file());
        // symlink_status does not follow links, so a link that was replaced by a regular file
        // would show as a changed type.
        const fs::file_type type = fs::symlink_status(file()).type();
        // An ordinary open of a FIFO waits until someone writes to it, and /dev/zero has no end
        // while its reported size is 0, so neither a plain open nor a check of the size alone
        // would do.
        EXPECT_THROW(store->get("Vorlik_grab", "Form1", "P"), forms::Failure) << c.what;
        EXPECT_THROW(store->set("Vorlik_grab", "Form1", "P", "/x/"), forms::Failure) << c.what;
        EXPECT_EQ(fs::symlink_status(file()).type(), type) << c.what;
    }
}

// Settings kept among one's dotfiles: the file is a link into another folder.
TEST_F(IniStoreTest, AWriteGoesThroughALinkToItsTargetAndTheLinkStays) {
    const struct {
        const char* what;
        std::string link;  // what the link holds
        fs::path target;   // the file it leads to
        bool chain;        // through a second link
    } cases[] = {
        {"absolute", (root / "dotfiles" / "grab.ini").string(), root / "dotfiles" / "grab.ini",
         false},
        {"relative", "../dotfiles/grab.ini", root / "dotfiles" / "grab.ini", false},
        {"two links", (root / "dotfiles" / "link.ini").string(), root / "dotfiles" / "grab.ini",
         true},
        {"not there yet", "../dotfiles/new.ini", root / "dotfiles" / "new.ini", false},
    };
    for (const auto& c : cases) {
        fs::remove_all(root / "Vorlik");
        fs::remove_all(root / "dotfiles");
        fs::create_directories(root / "Vorlik");
        fs::create_directories(root / "dotfiles");
        // The target called new.ini is not created, so in that case the link leads nowhere until
        // the store writes through it.
        if (c.target.filename() == "grab.ini") {
            std::ofstream(c.target, std::ios::binary) << "[Form1]\nText1=500\n";
            // The mode is set outright, so the umask of the run does not matter. A file created
            // afresh to replace the target could come out with other permissions, which the check
            // below would notice.
            fs::permissions(c.target, fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::others_read);
        }
        // A relative link is resolved from the folder it lies in: this one from dotfiles, and
        // "../dotfiles/grab.ini" from Vorlik, not from the working directory.
        if (c.chain) fs::create_symlink("grab.ini", root / "dotfiles" / "link.ini");
        fs::create_symlink(c.link, file());

        store->set("Vorlik_grab", "Form1", "P", "/linked/");
        // Renaming a new file onto the link's own path would replace the link and leave the target
        // with its old contents.
        EXPECT_TRUE(fs::is_symlink(file())) << c.what;
        EXPECT_EQ(fs::read_symlink(file()), c.link) << c.what;
        std::ifstream in(c.target, std::ios::binary);
        const std::string target(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(target.find("\nP=/linked/\n"), std::string::npos) << c.what << ": " << target;
        EXPECT_EQ(store->get("Vorlik_grab", "Form1", "P"), "/linked/") << c.what;
        if (c.target.filename() == "grab.ini") {
            EXPECT_EQ(store->get("Vorlik_grab", "Form1", "Text1"), "500") << c.what;
            EXPECT_EQ(fs::status(c.target).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::others_read)
                << c.what;
        }
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(root / "dotfiles"))
            left.push_back(entry.path().filename().string());
        // Two names with a chain, grab.ini and link.ini, else just the target. One more would be a
        // temporary file left beside it.
        EXPECT_EQ(left.size(), c.chain ? 2u : 1u) << c.what;
    }
}

// A form's restore reads the file once; its save writes it once, at commit, holding the lock
// on it throughout so that no other writer comes in between.
TEST_F(IniStoreTest, ABatchReadsTheFileOnceAndWritesItOnceAtCommit) {
    writeFile("[Form1]\nP=/first/\nText1=200\n");
    {
        settings::SettingsBatch load(*store, "Vorlik_grab");
        EXPECT_EQ(store->get("Vorlik_grab", "Form1", "P"), "/first/");
        // The file changes behind the store's back while the batch is open. Text1 still reads 200,
        // so both values of one restore come from the same state of the file.
        writeFile("[Form1]\nP=/second/\nText1=999\n");
        EXPECT_EQ(store->get("Vorlik_grab", "Form1", "Text1"), "200");
    }
    EXPECT_EQ(store->get("Vorlik_grab", "Form1", "Text1"), "999");

    // Whether another writer could take the lock on the file now.
    const auto lockable = [&] {
        // A flock belongs to the open file, not to the process, so a fresh open conflicts with the
        // lock the store holds even in this same program. LOCK_NB answers at once instead of
        // waiting, and close gives up a lock that was obtained.
        const int fd = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) ::close(fd);
        return free;
    };
    {
        settings::SettingsBatch save(*store, "Vorlik_grab");
        store->set("Vorlik_grab", "Form1", "P", "/saved/");
        store->set("Vorlik_grab", "Form1", "Text1", "300");
        EXPECT_FALSE(lockable());
        // Nothing reaches the disk before commit, although both set calls have returned.
        EXPECT_EQ(readFile(), "[Form1]\nP=/second/\nText1=999\n");
        save.commit();
        EXPECT_EQ(readFile(), "[Form1]\nP=/saved/\nText1=300\n");
        // lockable opens the file by its path, so this asks about the file that is there after the
        // commit. It stays locked until the batch is destroyed.
        EXPECT_FALSE(lockable());
    }
    EXPECT_TRUE(lockable());

    {
        // A batch destroyed without commit discards what was set in it, so P keeps the value of
        // the batch before.
        settings::SettingsBatch dropped(*store, "Vorlik_grab");
        store->set("Vorlik_grab", "Form1", "P", "/never/");
    }
    EXPECT_EQ(store->get("Vorlik_grab", "Form1", "P"), "/saved/");
}

}  // namespace
