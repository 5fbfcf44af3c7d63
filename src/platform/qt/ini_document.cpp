// Splitting an INI file into lines the way Qt's IniFormat does (quotes may span lines, a
// backslash continues one, ';' starts a comment) and writing it back in the same layout.
#include "platform/qt/ini_document.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/qt/ini_escapes.h"

namespace qt::ini {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return isBlank(c) || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
    });
}

struct Line {
    std::string_view text;
    std::size_t equals;  // npos when there is no '=' outside quotes
};

// The next logical line from pos on; empty at the end of the data.
Line nextLine(std::string_view data, std::size_t& pos) {
    std::size_t start = pos;
    while (start < data.size() && isBlank(data[start])) ++start;
    std::size_t equals = std::string_view::npos;
    bool inQuotes = false;
    std::size_t i = start;
    while (i < data.size()) {
        const char c = data[i++];
        if (c == '=') {
            if (!inQuotes && equals == std::string_view::npos) equals = i - 1 - start;
        } else if (c == '\n' || c == '\r') {
            if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < data.size()) {
                const char next = data[i++];
                if (i < data.size() && (next == '\n' || next == '\r') &&
                    (data[i] == '\n' || data[i] == '\r') && data[i] != next)
                    ++i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < data.size() && data[i] != '\n' && data[i] != '\r') ++i;
                while (i < data.size() && isBlank(data[i])) ++i;
                start = i;
                equals = std::string_view::npos;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    return {data.substr(start, i - start), equals};
}

// Whether the value, written back as "key=" raw and a line break, reads as one entry with
// this very value and ends before the next line. One cut off by the end of the file (an open
// quote, a backslash before the last line break) would run on into the line written after it.
bool standsOnItsOwnLine(std::string_view raw) {
    std::string probe = "k=";
    probe += raw;
    probe += '\n';
    std::size_t pos = 0;
    const Line line = nextLine(probe, pos);
    return line.equals == 1 && line.text.substr(2) == raw;
}

// Closes an open quote and drops a backslash left at the end, as a first try for a value
// that is not text and so cannot simply be escaped again.
std::string closed(std::string_view raw) {
    bool inQuotes = false;
    std::size_t lastEscape = std::string_view::npos;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\') {
            lastEscape = i++;
        } else if (raw[i] == '"') {
            inQuotes = !inQuotes;
        }
    }
    std::string value(raw);
    if (lastEscape != std::string_view::npos &&
        raw.find_first_not_of("\r\n", lastEscape + 1) == std::string_view::npos)
        value.resize(lastEscape);
    if (inQuotes) value += '"';
    return value;
}

// The value as it is written back: unchanged when it stands on its own line, else rewritten
// to one that does and reads the same: a text escaped again, anything else still no text.
std::string standalone(std::string_view raw) {
    if (standsOnItsOwnLine(raw)) return std::string(raw);
    if (const std::optional<std::string> text = unescapeValue(raw)) return escapeValue(*text);
    std::string value = closed(raw);
    if (standsOnItsOwnLine(value) && !unescapeValue(value)) return value;
    return "@Invalid()";
}

}  // namespace

IniDocument IniDocument::parse(std::string_view bytes) {
    if (bytes.starts_with("\xef\xbb\xbf")) bytes.remove_prefix(3);
    IniDocument document;
    std::string current;
    std::size_t pos = 0;
    for (Line line = nextLine(bytes, pos); !line.text.empty(); line = nextLine(bytes, pos)) {
        if (line.text.front() == '[') {
            const std::string_view name = trimmed(line.text.substr(1, line.text.find(']') - 1));
            if (equalsIgnoringCase(name, "general")) {
                current.clear();
            } else if (equalsIgnoringCase(name, "%general")) {
                current = name.substr(1);
            } else {
                current = unescapeName(name);
            }
        } else if (line.equals != std::string_view::npos) {
            document.set(current, unescapeName(trimmed(line.text.substr(0, line.equals))),
                         standalone(line.text.substr(line.equals + 1)));
        }
    }
    return document;
}

const std::string* IniDocument::find(std::string_view section, std::string_view key) const {
    const auto s = byName_.find(std::string(section));
    if (s == byName_.end()) return nullptr;
    const Section& found = sections_[s->second];
    const auto e = found.byKey.find(std::string(key));
    return e == found.byKey.end() ? nullptr : &found.entries[e->second].raw;
}

void IniDocument::set(std::string_view section, std::string_view key, std::string raw) {
    Section& s = this->section(section);
    const auto [it, added] = s.byKey.try_emplace(std::string(key), s.entries.size());
    if (added) {
        s.entries.push_back({std::string(key), std::move(raw)});
    } else {
        s.entries[it->second].raw = std::move(raw);
    }
}

std::string IniDocument::bytes() const {
    std::string out;
    for (const Section& s : sections_) {
        if (s.entries.empty()) continue;
        if (!out.empty()) out += '\n';
        std::string name = escapeName(s.name);
        if (name.empty()) {
            name = "General";
        } else if (equalsIgnoringCase(name, "general")) {
            name.insert(name.begin(), '%');
        }
        out += '[' + name + "]\n";
        for (const Entry& e : s.entries) out += escapeName(e.key) + '=' + e.raw + '\n';
    }
    return out;
}

IniDocument::Section& IniDocument::section(std::string_view name) {
    const auto [it, added] = byName_.try_emplace(std::string(name), sections_.size());
    if (added) sections_.push_back(Section{std::string(name), {}, {}});
    return sections_[it->second];
}

}  // namespace qt::ini
