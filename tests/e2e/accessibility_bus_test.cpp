// What the accessibility bus's answers say, as gdbus prints them: the texts read from grab
// must come out whole, quotes and escapes included.
#include "e2e/accessibility_bus.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

TEST(PrintedStrings, TextsComeOutWholeWhateverTheirQuotes) {
    const struct {
        const char* printed;
        std::vector<std::string> strings;
    } cases[] = {
        {"(<'已保存到:Vorlik_Cap_1.bmp'>,)", {"已保存到:Vorlik_Cap_1.bmp"}},
        {"(<''>,)", {""}},
        // A text with a single quote is printed between double quotes.
        {"(<\"it's\">,)", {"it's"}},
        {"(<'a \\'b\\' \\\\ c\\nd'>,)", {"a 'b' \\ c\nd"}},
        {"([(':1.0', objectpath '/org/a11y/atspi/accessible/2147483667')],)",
         {":1.0", "/org/a11y/atspi/accessible/2147483667"}},
        {"(uint32 4711,)", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(printedStrings(c.printed), c.strings) << c.printed;
}

}  // namespace
}  // namespace e2e
