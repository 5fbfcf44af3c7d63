// Expanding a file dialog's answer with either separator: one full path for every name the
// answer holds, each ending in its name, and the folder ending in the separator.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/file_dialog.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t nul = text.find('\0', begin);
        pieces.push_back(text.substr(begin, nul - begin));
        if (nul == std::string::npos) return pieces;
        begin = nul + 1;
    }
}

void expand(const std::string& answer, char separator) {
    // The answer's terminating NULs go: two (several names), then one more (a single path).
    std::string body = answer;
    if (body.ends_with(std::string(2, '\0'))) body.resize(body.size() - 2);
    if (body.ends_with('\0')) body.pop_back();

    std::string text = answer;
    const std::string folder = dialogs::ExpandMultiSelect(text, separator);

    const std::size_t firstNul = body.find('\0');
    if (firstNul == std::string::npos) {
        check(text == body);
        const std::size_t last = body.rfind(separator);
        check(folder == (last == std::string::npos ? "" : body.substr(0, last + 1)));
        return;
    }
    const std::vector<std::string> names = split(body.substr(firstNul + 1));
    const std::vector<std::string> paths = split(text);
    check(paths.size() == names.size());
    check(!folder.empty() && folder.back() == separator);
    for (std::size_t i = 0; i < names.size(); ++i) {
        check(paths[i].ends_with(names[i]));
        const bool ownPath = names[i].find(separator) != std::string::npos;
        check(ownPath ? paths[i] == names[i] : paths[i] == folder + names[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    expand(answer, '\\');
    expand(answer, '/');
    return 0;
}
