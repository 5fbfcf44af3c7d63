// Value and name escapes of the INI file. Reading follows Qt's rules so that files written by
// QSettings read back the same; nothing here decodes a serialized type.
#include "platform/qt/ini_escapes.h"

#include <QString>
#include <QStringDecoder>

namespace qt::ini {

namespace {

// The value of one hex digit in either case, or -1, so callers test the sign to find where a run
// of digits ends.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// QString::fromUtf8 drops a U+FEFF at the start, and a value is decoded piece by piece, so one
// after a quote or an escape would be lost.
QString fromUtf8(std::string_view bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

int octValue(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

// 0 means that c is no one-letter escape. A '0' after the backslash also gives 0 and is left to
// the octal branch of unescapeText.
char simpleEscape(char c) {
    switch (c) {
        case 'a':
            return '\a';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'v':
            return '\v';
        case '"':
        case '?':
        case '\'':
        case '\\':
            return c;
        default:
            return 0;
    }
}

const char kHexDigits[] = "0123456789abcdef";
// Names are written with upper-case digits, values with lower-case ones; reading takes both.
const char kUpperHexDigits[] = "0123456789ABCDEF";

// Writes no leading zeros: 0x1b gives "\x1b", 1 gives "\x1". With no fixed width, the reader stops
// only at a character that is not a hex digit. The do loop makes 0 come out as one digit.
void appendHex(std::string& out, unsigned value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), kHexDigits[value % 16]);
        value /= 16;
    } while (value != 0);
    out += "\\x" + digits;
}

// Qt's unescaping of one value; nothing when an unquoted comma makes it a list.
std::optional<QString> unescapeText(std::string_view raw) {
    QString out;
    bool inQuotes = false;
    bool quoted = false;
    bool chop = true;
    // The first chopLimit characters of out are kept when trailing blanks are cut: they came from
    // escapes or quoted text.
    qsizetype chopLimit = 0;
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
        chopLimit = out.size();
    };
    skipBlanks();
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '\\') {
            // A lone backslash at the end yields nothing, but blanks before it are then kept.
            if (++i == raw.size()) {
                chop = false;
                break;
            }
            const char e = raw[i++];
            const bool hex = e == 'x' && i < raw.size() && hexValue(raw[i]) >= 0;
            // An escape that fits no branch, such as "\q", is dropped with its letter.
            if (simpleEscape(e) != 0) {
                out += QLatin1Char(simpleEscape(e));
            } else if (hex || octValue(e) >= 0) {
                // Greedy, in one UTF-16 unit: "\x622a" is one character, as Qt 5 wrote them.
                char16_t unit = hex ? 0 : static_cast<char16_t>(octValue(e));
                const int base = hex ? 16 : 8;
                int digit = 0;
                while (i < raw.size() && (digit = hex ? hexValue(raw[i]) : octValue(raw[i])) >= 0) {
                    // Wraps at 16 bits: "\x12345" ends as 0x2345.
                    unit = static_cast<char16_t>(unit * base + digit);
                    ++i;
                }
                out += QChar(unit);
            } else if (e == 'x' && i == raw.size()) {
                chop = false;
                break;
            } else if ((e == '\n' || e == '\r') && i < raw.size() &&
                       (raw[i] == '\n' || raw[i] == '\r') && raw[i] != e) {
                ++i;  // a continued line ending in \r\n or \n\r
            }
            // A blank written as an escape, such as a final "\t", must survive the cut at the end.
            chopLimit = out.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            // Blanks after a closing quote are dropped, so "a" b in the file reads as ab.
            if (!inQuotes) skipBlanks();
        } else if (c == ',' && !inQuotes) {
            return std::nullopt;
        } else {
            // Starts one past i because a comma inside quotes gets here too and has to be
            // consumed, or the loop would stand still. The stop characters are ASCII, so a run
            // never splits a UTF-8 sequence.
            std::size_t j = i + 1;
            while (j < raw.size() && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',') ++j;
            out += fromUtf8(raw.substr(i, j - i));
            i = j;
        }
    }
    // With no quotes at all, blanks at the end are layout: "a b  " reads as "a b".
    if (chop && !quoted) {
        while (out.size() > chopLimit && (out.back() == u' ' || out.back() == u'\t')) out.chop(1);
    }
    return out;
}

}  // namespace

std::string escapeValue(std::string_view plain) {
    // The markers that tell a text from a typed value, as QSettings sets them.
    std::string text(plain);
    // Tested before the '@' case: a text with both gets only the wrapper, which unescapeValue
    // strips as a whole.
    if (text.find('\0') != std::string::npos) {
        text = "@String(" + text + ')';
    } else if (text.starts_with('@')) {
        text.insert(text.begin(), '@');
    }
    std::string out;
    out.reserve(text.size() + 2);
    bool quote = false;
    bool escapeHexDigit = false;
    for (const char c : text) {
        // Unsigned, since a UTF-8 byte above 0x7f may be negative as char and would pass for a
        // control character below.
        const auto byte = static_cast<unsigned char>(c);
        // Outside quotes ';' would start a comment and ',' would turn the value into a list.
        if (c == ';' || c == ',' || c == '=') quote = true;
        // A digit after a numeric escape would be read as part of it.
        if (escapeHexDigit && hexValue(c) >= 0) {
            // The flag stays set, as this escape is open-ended too: byte 1 followed by "bc"
            // becomes "\x1\x62\x63".
            appendHex(out, byte);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
            case '\0':
                out += "\\0";
                escapeHexDigit = true;
                break;
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            case '"':
            case '\\':
                out += '\\';
                out += c;
                break;
            default:
                if (byte <= 0x1f) {
                    appendHex(out, byte);
                    escapeHexDigit = true;
                } else {
                    out += c;
                }
        }
    }
    // The reader skips blanks at both ends of an unquoted value. Tabs need no quotes, being
    // escaped already.
    if (quote || (!out.empty() && (out.front() == ' ' || out.back() == ' '))) {
        out.insert(out.begin(), '"');
        out += '"';
    }
    return out;
}

// The '@' markers are looked for after unescaping, so one written in quotes or as a hex escape
// counts as well.
std::optional<std::string> unescapeValue(std::string_view raw) {
    const std::optional<QString> text = unescapeText(raw);
    if (!text) return std::nullopt;
    if (text->startsWith(u"@@")) return text->sliced(1).toStdString();
    // 8 is the length of "@String(": "@String(ab)" gives "ab)", then "ab".
    if (text->startsWith(u"@String(") && text->endsWith(u')'))
        return text->sliced(8).chopped(1).toStdString();
    if (text->startsWith(u'@')) return std::nullopt;
    return text->toStdString();
}

// The result is pure ASCII with no '=', ']', quote or blank in it, so the line splitter cannot
// misread a name. An empty name stays empty.
std::string escapeName(std::string_view name) {
    std::string out;
    const QString text = fromUtf8(name);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar qc = text[i];
        const char16_t c = qc.unicode();
        // A backslash that ends a key would take the '=' after it for its own.
        if (c == '/' && i + 1 < text.size()) {
            // "a/b" becomes "a\b", while a final '/' is written "%2F".
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else {
            // A space becomes "%20", U+0151 becomes "%U0151". A character beyond U+FFFF is two
            // UTF-16 units and gets two "%U" groups.
            const int digits = c <= 0xff ? 2 : 4;
            out += digits == 2 ? "%" : "%U";
            for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
                out += kUpperHexDigits[(c >> shift) & 0xf];
        }
    }
    return out;
}

// Undoes escapeName and never fails: a '%' without enough valid digits after it stands for itself.
std::string unescapeName(std::string_view raw) {
    const QString in = fromUtf8(raw);
    QString out;
    for (qsizetype i = 0; i < in.size();) {
        const QChar c = in[i];
        if (c == u'\\') {
            out += u'/';
            ++i;
            continue;
        }
        // Index of the first digit, past "%" or "%U"; which of the two it was decides between 2
        // and 4 digits.
        const qsizetype first = i + 1 + (i + 1 < in.size() && in[i + 1] == u'U' ? 1 : 0);
        const qsizetype digits = first == i + 1 ? 2 : 4;
        bool ok = false;
        // The length test comes first, as sliced must stay inside the string: "%4" at the end is
        // copied literally.
        const ushort unit = c == u'%' && first + digits <= in.size()
                                ? in.sliced(first, digits).toUShort(&ok, 16)
                                : 0;
        if (ok) {
            out += QChar(unit);
            i = first + digits;
        } else {
            out += c;
            ++i;
        }
    }
    // Converted only once complete, so that surrogate halves from two "%U" groups join into one
    // character.
    return out.toStdString();
}

}  // namespace qt::ini
