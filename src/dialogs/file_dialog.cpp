// Filling the file-dialog request and turning the dialog's answer into full paths.
#include "dialogs/file_dialog.h"

#include <cstdint>
#include <exception>
#include <vector>

#include "forms/types.h"

namespace dialogs {

namespace {

constexpr char kNul = '\0';
constexpr std::uint32_t OFN_OVERWRITEPROMPT = 0x2;
constexpr std::uint32_t OFN_HIDEREADONLY = 0x4;
constexpr std::uint32_t OFN_ALLOWMULTISELECT = 0x200;
constexpr std::uint32_t OFN_FILEMUSTEXIST = 0x1000;
constexpr std::uint32_t OFN_EXPLORER = 0x80000;
constexpr std::uint32_t OFN_LONGNAMES = 0x200000;

// Name and pattern pairs separated by "|"; a name left without a pattern offers nothing.
std::vector<FileFilter> splitFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (begin < filter.size()) {
        const std::size_t bar = filter.find('|', begin);
        // Without a further bar the length is huge and substr stops at the end of the text, so the
        // last part is taken whole.
        parts.push_back(filter.substr(begin, bar - begin));
        if (bar == std::string::npos) break;
        begin = bar + 1;
    }
    std::vector<FileFilter> filters;
    // Steps by pairs and needs both halves: "A|*.a|B" has three parts and gives one filter.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        filters.push_back({parts[i], parts[i + 1]});
    return filters;
}

// Up to and including the last separator; "" when there is none.
std::string folderOf(const std::string& path, char separator) {
    const std::size_t last = path.rfind(separator);
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

// Blanks are spaces only: the NULs of the answer stay.
std::string trimSpaces(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// Keeps empty pieces: an empty text gives one empty piece, and a closing NUL gives an empty last
// one. ExpandMultiSelect therefore strips the closing NULs before it splits.
std::vector<std::string> splitAtNul(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t nul = text.find(kNul, begin);
        pieces.push_back(text.substr(begin, nul - begin));
        if (nul == std::string::npos) return pieces;
        begin = nul + 1;
    }
}

// Only kind 0 demands an existing file and only kind 2 asks before overwriting. ShowFileDialog
// rejects unknown kinds first, so the default branch serves kind 2.
std::uint32_t flagsFor(int kind) {
    switch (kind) {
        case 0:
            return OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_LONGNAMES;
        case 1:
            return OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_LONGNAMES;
        default:
            return OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_LONGNAMES;
    }
}

}  // namespace

std::optional<std::string> ShowFileDialog(Pickers& pickers, DialogMemory& memory,
                                          forms::Runtime& runtime, std::int16_t& kind,
                                          std::string& filter, std::string& title,
                                          const std::string& defaultExtension) {
    // A failure in here becomes an empty optional, distinct from the empty string of a cancel.
    // Changes already made to filter and memory are kept.
    try {
        const char separator = runtime.pathSeparator();
        const bool known = kind >= 0 && kind <= 2;
        // filter is the caller's own string, so the caller sees the replacement too, even when the
        // kind is unknown.
        if (filter == kDefaultFilter) filter = "所有文件|*.*";

        FileRequest request;
        request.kind = kind;
        request.filters = splitFilter(filter);
        request.defaultExtension = defaultExtension;
        // An empty LastDir is rebuilt from the last file's folder and stored, not just used for
        // this request.
        if (memory.LastDir.empty()) memory.LastDir = folderOf(memory.LastFile, separator);
        request.initialFolder = memory.LastDir;
        request.title = title;

        std::string outcome;
        if (known) {
            request.flags = flagsFor(kind);
            outcome = trimSpaces(pickers.chooseFile(request));
        }
        // An answer with no separator holds no full path and is treated as a cancel. Emptied here,
        // it cannot raise the message below.
        if (outcome.find(separator) == std::string::npos) outcome.clear();
        if (outcome.find('\x01') != std::string::npos) {
            outcome.clear();
            runtime.messageBox("文件选取过多。", forms::MessageIcon::Error);
        }
        // An unknown kind leaves before the outcome is remembered, so LastFile survives; an empty
        // outcome of a known kind goes on and clears both fields.
        if (!known) return std::nullopt;

        // This must come before LastFile is taken, because it rewrites outcome in place:
        // afterwards the text behind the last NUL is a full path, not a bare name.
        memory.LastDir = ExpandMultiSelect(outcome, separator);
        const std::size_t lastNul = outcome.rfind(kNul);
        memory.LastFile = lastNul == std::string::npos ? outcome : outcome.substr(lastNul + 1);
        return outcome;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// With '\' as separator, "D:\pics", NUL, "a.bmp", NUL, "b.bmp" and two NULs become
// "D:\pics\a.bmp", NUL, "D:\pics\b.bmp", and "D:\pics\" is returned.
std::string ExpandMultiSelect(std::string& text, char separator) {
    // Built by count, since a string made from a literal of NULs would end at the first and be
    // empty.
    const std::string twoNuls(2, kNul);
    if (text.size() >= 2 && text.ends_with(twoNuls)) text.resize(text.size() - 2);
    if (!text.empty() && text.back() == kNul) text.pop_back();

    const std::size_t first = text.find(kNul);
    // With the closing NULs gone, a remaining NUL means folder and names; without one, the text is
    // a single path or empty and stays as it is.
    if (first == std::string::npos) return folderOf(text, separator);

    std::string folder = text.substr(0, first);
    // A drive root such as "D:\" already ends in the separator and must not get a second.
    if (folder.empty() || folder.back() != separator) folder += separator;
    const std::vector<std::string> names = splitAtNul(text.substr(first + 1));
    std::string expanded;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) expanded += kNul;
        // A name that holds a separator was typed as a path of its own.
        expanded += names[i].find(separator) == std::string::npos ? folder + names[i] : names[i];
    }
    text = expanded;
    return folder;
}

}  // namespace dialogs
