#pragma once

// The SQL class's message catalogue: 14 texts in each of twelve languages,
// held as UTF-8, served from the table of texts (core/text_table.h).

#include <array>
#include <string_view>

namespace kiv::catalogue {

inline constexpr int kEntryCount = 14;

// Entry n of the catalogue is at index n - 1.
using Texts = std::array<std::string_view, kEntryCount>;

// The texts of the first of the codes "EN", "ES", "PT", "FR", "DE", "IT",
// "NL", "SV", "DA", "FI", "NO", "HU" (tried in this order) that `language`
// begins with, compared byte by byte and case-sensitively; only the first two
// letters of a longer id count, and an id shorter than two letters matches
// none. nullptr when no code matches.
const Texts* textsFor(std::string_view language);

// As textsFor, but the English texts when no code matches, so that no
// progress text, description or box title is ever left empty for want of a
// language.
const Texts& textsOrEnglish(std::string_view language);

// Lines added under a server's error where the user can act on it, in the
// same languages, chosen the same way (English when no code matches).
struct Notes {
    // A write that was sent and then not answered: the server may have run it.
    std::string_view outcomeUnknown;
    // A deadlock or a cluster's certification conflict: rolled back.
    std::string_view conflict;
    // A cluster node that cannot take statements now, after a write.
    std::string_view notReady;
    // The same after a read: the server cannot answer.
    std::string_view notAnswering;
};
const Notes& notesOrEnglish(std::string_view language);

} // namespace kiv::catalogue
