// The escapes of the INI settings file, as Qt's IniFormat writes them: values as plain text
// only, keys and section names percent-encoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qt::ini {

// The value as it stands after "key=" in the file.
std::string escapeValue(std::string_view text);
// The text of a value, or nothing when it is not plain text: a list (an unquoted comma) or a
// typed value (beginning with a single '@', such as "@Variant(" or "@ByteArray("), which is
// refused unread. "@@..." is a text beginning with '@'; "@String(...)" a text holding NULs.
std::optional<std::string> unescapeValue(std::string_view raw);

std::string escapeName(std::string_view name);
std::string unescapeName(std::string_view raw);

}  // namespace qt::ini
