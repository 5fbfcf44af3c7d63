// Settings files holding serialized values that no version of the program writes, found by
// fuzzing the reader: such an entry is refused unread, the plain entries beside it read, and a
// write leaves a file that reads back. One of them once made the reader ask for 54 GB; run
// under the sanitizer, any allocation of that size aborts the test.
#include <gtest/gtest.h>

#include "capture_folder.h"
#include "forms/failure.h"
#include "platform/qt/ini_settings_store.h"

namespace robust {
namespace {

TEST(SettingsFileDamage, SerializedValuesFailAndTheRestStaysUsable) {
    using namespace std::string_literals;
    const std::string cases[] = {
        // A list whose length field claims 54 GB.
        "P=@Variant(\\0\\0\\0\\teArray(abc)\n",
        // A list with a byte array of about 2 GB in it, and a NUL in the file.
        "P=@Variant(\\0\\0\\0\\t(\\0\\0\\0\\x\\x6QPoin\0\0\0L=@ByteArray(abc)\\x\n"s,
        // An unknown type.
        "P=@Variant(\\0\\x30\\0\\x1d\\0)\n",
        "P=@Variant(\\0\\0\\0\\x7f\\xff\\xff\\xff\\xff\\0\\0\\0\\x6QPoint)\n",
        "P=@ByteArray(\\xff\\xfe)\n",
    };
    for (const std::string& entry : cases) {
        TemporaryFolder root("grab-settings");
        fs::create_directories(root.path() / "Vorlik");
        qt::IniSettingsStore store(root.path().string());
        writeFile(store.filePath("Vorlik_grab"), "[Form1]\n" + entry + "Text1=200\n");

        EXPECT_THROW(store.get("Vorlik_grab", "Form1", "P"), forms::Failure) << entry;
        EXPECT_EQ(store.get("Vorlik_grab", "Form1", "Text1"), "200") << entry;
        store.set("Vorlik_grab", "Form1", "P", "@Variant(\\0)");
        EXPECT_EQ(store.get("Vorlik_grab", "Form1", "P"), "@Variant(\\0)") << entry;
        EXPECT_EQ(store.get("Vorlik_grab", "Form1", "Text1"), "200") << entry;
    }
}

}  // namespace
}  // namespace robust
