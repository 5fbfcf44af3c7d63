/*
 * Counts code points by skipping UTF-8 continuation bytes, 10xxxxxx in binary.
 */
#include "forms/utf8.h"

namespace forms {

int utf8Length(std::string_view text) {
    int count = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace forms
