#include "guikit/text_fold.h"

#include <QChar>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace kiv::gui {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Not a character: a table entry not worked out yet.
constexpr char32_t kUnknown = 0xFFFFFFFF;
// A character that folds to nothing (a combining mark).
constexpr char32_t kNothing = 0;

// Letters that Unicode does not decompose but that a reader takes for a
// plain letter (or two), as the server's collations do; upper and lower case.
std::string_view expansion(char32_t c)
{
    switch (c) {
    case U'ß':
    case U'ẞ': return "ss";
    case U'Æ':
    case U'æ': return "ae";
    case U'Œ':
    case U'œ': return "oe";
    case U'Ø':
    case U'ø': return "o";
    case U'Đ':
    case U'đ':
    case U'Ð':
    case U'ð': return "d";
    case U'Ł':
    case U'ł': return "l";
    case U'Ħ':
    case U'ħ': return "h";
    case U'ı': return "i";
    case U'Þ':
    case U'þ': return "th";
    default: return {};
    }
}

bool isMark(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
           || category == QChar::Mark_Enclosing;
}

// The fold of one character outside Basic Latin, worked out with Qt.
char32_t foldOfCharacter(char32_t c)
{
    if (isMark(c))
        return kNothing;
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D);
    char32_t base = c;
    int letters = 0;
    for (const char32_t unit : decomposed.toUcs4()) {
        if (isMark(unit))
            continue;
        base = unit;
        ++letters;
    }
    // A decomposition into several letters (a Hangul syllable) is no accent.
    if (letters != 1)
        base = c;
    const char32_t fold = QChar::toCaseFolded(base);
    return fold == 0 ? 1 : fold;
}

// The folds of the Basic Multilingual Plane, filled as characters are met.
char32_t foldOfBmp(char32_t c)
{
    static const std::unique_ptr<char32_t[]> table = [] {
        auto made = std::make_unique<char32_t[]>(0x10000);
        for (std::size_t i = 0; i < 0x10000; ++i)
            made[i] = kUnknown;
        return made;
    }();
    char32_t& entry = table[c];
    if (entry == kUnknown)
        entry = foldOfCharacter(c);
    return entry;
}

// Reads the character at `at` and moves past it: one byte for a byte that
// starts no valid UTF-8 sequence (QString::fromUtf8 shows the replacement
// character for each).
char32_t nextCharacter(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    int more = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        c = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        c = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        c = lead & 0x07;
        least = 0x10000;
    } else {
        ++at;
        return kReplacement;
    }
    if (at + static_cast<std::size_t>(more) >= text.size()) {
        ++at;
        return kReplacement;
    }
    for (int i = 1; i <= more; ++i) {
        const unsigned char next = byte(at + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += static_cast<std::size_t>(more) + 1;
    return c;
}

// Writes the UTF-8 of `c` to `out`; returns the bytes written.
std::size_t encode(char32_t c, char* out)
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// The folded bytes of the character at `at` (moved past it) into `out`,
// which holds at least 4; returns how many.
std::size_t foldNext(std::string_view text, std::size_t& at, char* out)
{
    const char32_t c = nextCharacter(text, at);
    if (c < 0x80) {
        if (c >= 'A' && c <= 'Z')
            out[0] = static_cast<char>(c + ('a' - 'A'));
        else
            out[0] = c == 0 ? '\x01' : static_cast<char>(c);
        return 1;
    }
    if (const std::string_view expanded = expansion(c); !expanded.empty()) {
        expanded.copy(out, expanded.size());
        return expanded.size();
    }
    const char32_t fold = c < 0x10000 ? foldOfBmp(c) : QChar::toCaseFolded(c);
    return fold == kNothing ? 0 : encode(fold, out);
}

} // namespace

void appendFolded(std::string_view text, std::string& out)
{
    char bytes[4];
    for (std::size_t at = 0; at < text.size();) {
        // Plain ASCII runs take the short way.
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80 && lead != 0) {
            out += lead >= 'A' && lead <= 'Z' ? static_cast<char>(lead + ('a' - 'A')) : static_cast<char>(lead);
            ++at;
            continue;
        }
        out.append(bytes, foldNext(text, at, bytes));
    }
}

std::string folded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendFolded(text, out);
    return out;
}

std::size_t foldedBytes(std::string_view text, std::size_t skip, char* out, std::size_t count)
{
    std::size_t written = 0;
    std::size_t position = 0; // bytes of the folded text passed so far
    char bytes[4];
    for (std::size_t at = 0; at < text.size() && written < count;) {
        const std::size_t size = foldNext(text, at, bytes);
        for (std::size_t i = 0; i < size && written < count; ++i, ++position)
            if (position >= skip)
                out[written++] = bytes[i];
    }
    return written;
}

} // namespace kiv::gui
