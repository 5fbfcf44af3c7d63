// The escapes of the INI file on any text: a value or a name written into the file reads back
// as the text it was, stands on its own line, and leaves the line after it alone.
#include <QStringDecoder>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/qt/ini_document.h"
#include "platform/qt/ini_escapes.h"

namespace {

void check(bool holds, int line = __builtin_LINE()) {
    if (!holds) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

bool validUtf8(std::string_view text) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The decoding runs when its result is taken.
    const QString decoded =
        decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qt::ini::IniDocument;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first byte, when there is one, splits the rest into a name and a text.
    const std::size_t split = size == 0 ? 0 : std::min<std::size_t>(data[0], size - 1);
    const std::string name(input.substr(size == 0 ? 0 : 1, split));
    const std::string text(input.substr(size == 0 ? 0 : 1 + split));

    const std::string raw = qt::ini::escapeValue(text);
    const std::optional<std::string> back = qt::ini::unescapeValue(raw);
    check(back.has_value());
    // A text that is not UTF-8 reads back with U+FFFD in its bad bytes' place, and from then
    // on as itself.
    if (validUtf8(text)) {
        check(*back == text);
    } else {
        check(qt::ini::unescapeValue(qt::ini::escapeValue(*back)) == *back);
    }
    const std::string key = qt::ini::unescapeName(qt::ini::escapeName(name));
    if (validUtf8(name)) check(key == name);

    // Written into a file between two other entries, both in a section of that name.
    IniDocument document;
    document.set(key, "before", "1");
    document.set(key, key, raw);
    document.set(key, "after", "2");
    const IniDocument reread = IniDocument::parse(document.bytes());
    check(reread == document);
    return 0;
}
