// Character counts of the UTF-8 texts that controls hold.
#pragma once

#include <string_view>

namespace forms {

// Number of code points; bytes that start no character are not counted.
int utf8Length(std::string_view text);

}  // namespace forms
