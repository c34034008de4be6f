#include "guikit/grid_sort.h"

#include "guikit/text_fold.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <optional>
#include <string>

namespace kiv::gui {

namespace {

// The keys of a NULL, an empty cell and, in a column of numbers, a text that
// is no number: below every other key (a text's first byte is never 0, a
// double's ordered bits are never this low).
constexpr std::uint64_t kNullKey = 0;
constexpr std::uint64_t kEmptyKey = 1;
constexpr std::uint64_t kNotNumberKey = kLastNonNumberKey;
// Keys below this at the first level are NULL or empty texts: nothing follows.
constexpr std::uint64_t kFirstTextKey = std::uint64_t{1} << 56;

// What the distinct texts of a column, or the rest of the texts of rows
// whose first bytes tie, may take at most.
constexpr std::size_t kRestBudget = std::size_t{3} << 20;

std::string_view trimmedBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return text.substr(text.size());
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A number written plainly ("-0012.50"): its sign, its whole digits without
// leading zeros and its decimals without trailing zeros.
struct PlainNumber {
    bool negative = false;
    std::string_view whole;
    std::string_view fraction;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool readPlain(std::string_view text, PlainNumber& number)
{
    text = trimmedBlanks(text);
    number = {};
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        number.negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() && fraction.empty())
        return false;
    if (!std::all_of(whole.begin(), whole.end(), isDigit) || !std::all_of(fraction.begin(), fraction.end(), isDigit))
        return false;
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
    fraction = fraction.substr(0, fraction.find_last_not_of('0') + 1);
    number.whole = whole;
    number.fraction = fraction;
    if (whole.empty() && fraction.empty())
        number.negative = false; // -0 is 0
    return true;
}

// Digits from the first to the last that is not 0.
std::size_t significantDigits(std::string_view text)
{
    const auto isSignificant = [](char c) { return c >= '1' && c <= '9'; };
    const auto first = std::find_if(text.begin(), text.end(), isSignificant);
    if (first == text.end())
        return 0;
    const auto last = std::find_if(text.rbegin(), text.rend(), isSignificant).base();
    return static_cast<std::size_t>(std::count_if(first, last, isDigit));
}

std::uint64_t orderedBits(double value)
{
    if (value == 0)
        value = 0.0; // -0.0 and 0.0 are one value
    const auto bits = std::bit_cast<std::uint64_t>(value);
    constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
    return (bits & kSign) ? ~bits : bits | kSign;
}

// The number's key; `inexact` when the double may stand for other values too.
std::uint64_t numberKey(std::string_view cell, bool& inexact)
{
    inexact = false;
    if (cell.data() == nullptr)
        return kNullKey;
    std::string_view text = trimmedBlanks(cell);
    if (text.empty())
        return kEmptyKey;
    std::string_view digits = text;
    const bool negative = digits[0] == '-';
    if (negative || digits[0] == '+')
        digits.remove_prefix(1);
    if (digits.empty() || !(isDigit(digits[0]) || digits[0] == '.'))
        return kNotNumberKey;
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return kNotNumberKey;
    if (negative)
        value = -value;
    const std::size_t exponent = std::min(digits.find_first_of("eE"), digits.size());
    inexact = significantDigits(digits.substr(0, exponent)) > 15;
    return orderedBits(value);
}

// Plain numbers by their digits; any other pair as equal (their doubles
// decided).
int compareDigits(std::string_view a, std::string_view b)
{
    PlainNumber x;
    PlainNumber y;
    if (!readPlain(a, x) || !readPlain(b, y))
        return 0;
    if (x.negative != y.negative)
        return x.negative ? -1 : 1;
    int magnitude = 0;
    if (x.whole.size() != y.whole.size())
        magnitude = x.whole.size() < y.whole.size() ? -1 : 1;
    else if (const int whole = x.whole.compare(y.whole); whole != 0)
        magnitude = whole;
    else
        magnitude = x.fraction.compare(y.fraction);
    magnitude = magnitude < 0 ? -1 : magnitude > 0 ? 1 : 0;
    return x.negative ? -magnitude : magnitude;
}

// 8 bytes of the folded text from byte 8 * level on, as one number that
// orders as they do.
std::uint64_t textChunk(std::string_view cell, std::size_t level)
{
    char bytes[8] = {};
    foldedBytes(cell, level * 8, bytes, 8);
    std::uint64_t key = 0;
    for (const char byte : bytes)
        key = (key << 8) | static_cast<unsigned char>(byte);
    return key;
}

std::uint64_t firstTextKey(std::string_view cell)
{
    if (cell.data() == nullptr)
        return kNullKey;
    const std::uint64_t key = textChunk(cell, 0);
    return key == 0 ? kEmptyKey : key;
}

// Sorts the keys (by position) and the rows beside them by key, rows that
// tie by row: an in-place radix sort on the keys' bytes from the highest
// (American flag sort), so that no key is looked up through its row.
void sortByKeyAndRow(std::uint64_t* keys, std::uint32_t* rows, std::size_t count, int shift = 56)
{
    for (;;) {
        if (count <= 32) {
            for (std::size_t i = 1; i < count; ++i) {
                const std::uint64_t key = keys[i];
                const std::uint32_t row = rows[i];
                std::size_t j = i;
                for (; j > 0 && (keys[j - 1] > key || (keys[j - 1] == key && rows[j - 1] > row)); --j) {
                    keys[j] = keys[j - 1];
                    rows[j] = rows[j - 1];
                }
                keys[j] = key;
                rows[j] = row;
            }
            return;
        }
        std::size_t counts[256] = {};
        for (std::size_t i = 0; i < count; ++i)
            ++counts[(keys[i] >> shift) & 0xFF];
        if (counts[(keys[0] >> shift) & 0xFF] == count) {
            // One byte for all: the next one decides, or the rows, when none is left.
            if (shift == 0) {
                std::sort(rows, rows + count);
                return;
            }
            shift -= 8;
            continue;
        }
        std::size_t starts[256];
        std::size_t next[256];
        std::size_t at = 0;
        for (int byte = 0; byte < 256; ++byte) {
            starts[byte] = next[byte] = at;
            at += counts[byte];
        }
        for (int byte = 0; byte < 256; ++byte) {
            const std::size_t end = starts[byte] + counts[byte];
            while (next[byte] < end) {
                const auto home = static_cast<int>((keys[next[byte]] >> shift) & 0xFF);
                if (home == byte) {
                    ++next[byte];
                    continue;
                }
                std::swap(keys[next[byte]], keys[next[home]]);
                std::swap(rows[next[byte]], rows[next[home]]);
                ++next[home];
            }
        }
        for (int byte = 0; byte < 256; ++byte) {
            if (counts[byte] < 2)
                continue;
            if (shift == 0)
                std::sort(rows + starts[byte], rows + starts[byte] + counts[byte]);
            else
                sortByKeyAndRow(keys + starts[byte], rows + starts[byte], counts[byte], shift - 8);
        }
        return;
    }
}

// The distinct folded texts of a column while they take no more than a
// budget: most columns of a list repeat a few thousand texts, and then every
// row is just the number of its text.
class TextDictionary {
public:
    explicit TextDictionary(std::size_t budget) : budget_(budget) {}

    // The number of the text, added when it is new; nothing once the texts
    // would take more than the budget.
    std::optional<std::uint32_t> intern(std::string_view text)
    {
        if ((ends_.size() + 1) * 2 > slots_.size()) {
            const std::size_t wanted = std::max<std::size_t>(1024, slots_.size() * 2);
            if (cost(bytes_.size(), ends_.size(), wanted) > budget_)
                return std::nullopt;
            rehash(wanted);
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = std::hash<std::string_view>()(text) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t entry = slots_[slot];
            if (entry == 0) {
                if (cost(bytes_.size() + text.size(), ends_.size() + 1, slots_.size()) > budget_)
                    return std::nullopt;
                bytes_.append(text);
                ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
                slots_[slot] = static_cast<std::uint32_t>(ends_.size());
                return static_cast<std::uint32_t>(ends_.size() - 1);
            }
            if (this->text(entry - 1) == text)
                return entry - 1;
        }
    }

    std::string_view text(std::uint32_t id) const
    {
        const std::uint32_t begin = id == 0 ? 0 : ends_[id - 1];
        return std::string_view(bytes_).substr(begin, ends_[id] - begin);
    }
    std::size_t size() const { return ends_.size(); }

private:
    // What the texts take in memory, their buffers grown as they grow
    // (to twice what they hold, at worst).
    static std::size_t cost(std::size_t bytes, std::size_t texts, std::size_t slots)
    {
        return 2 * bytes + 2 * texts * sizeof(std::uint32_t) + slots * sizeof(std::uint32_t);
    }

    void rehash(std::size_t size)
    {
        slots_.assign(size, 0);
        const std::size_t mask = size - 1;
        for (std::uint32_t id = 0; id < ends_.size(); ++id) {
            std::size_t slot = std::hash<std::string_view>()(text(id)) & mask;
            while (slots_[slot] != 0)
                slot = (slot + 1) & mask;
            slots_[slot] = id + 1;
        }
    }

    std::size_t budget_;
    std::string bytes_;
    std::vector<std::uint32_t> ends_;
    std::vector<std::uint32_t> slots_; // 0: free; otherwise a text's number + 1
};

class Sorter {
public:
    Sorter(std::vector<std::uint32_t>& order, std::uint32_t count, bool descending, const CellSource& cell)
        : order_(order), count_(count), descending_(descending), cell_(cell)
    {
        order_.resize(count);
        std::iota(order_.begin(), order_.end(), std::uint32_t{0});
    }

    void sortNumbers()
    {
        keys_.resize(count_);
        std::vector<bool> inexact(count_);
        for (std::uint32_t row = 0; row < count_; ++row) {
            bool loose = false;
            keys_[row] = orient(numberKey(cell_(row), loose));
            if (loose)
                inexact[row] = true;
        }
        sortByKeyAndRow(keys_.data(), order_.data(), count_);
        forEachTie(0, count_, [&](std::size_t first, std::size_t last) {
            if (std::any_of(begin(first), begin(last), [&](std::uint32_t row) { return inexact[row]; }))
                sortByDigits(first, last);
        });
    }

    void sortTexts()
    {
        if (sortByDictionary())
            return;
        sortByPrefixes();
    }

private:
    std::vector<std::uint32_t>::iterator begin(std::size_t at)
    {
        return order_.begin() + static_cast<std::ptrdiff_t>(at);
    }
    // Descending, the keys are turned round: the radix sort only ascends.
    std::uint64_t orient(std::uint64_t key) const { return descending_ ? ~key : key; }

    // Calls `run(first, last)` for every run of two rows or more whose keys tie.
    template <typename Run>
    void forEachTie(std::size_t first, std::size_t last, const Run& run)
    {
        while (first < last) {
            std::size_t end = first + 1;
            while (end < last && keys_[end] == keys_[first])
                ++end;
            if (end - first > 1)
                run(first, end);
            first = end;
        }
    }

    // Puts the rows from `first` to `last` in the order of `compare(a, b)`
    // (negative, 0, positive) between their places there, ties by row, the
    // rows being in row order there to begin with.
    template <typename Compare>
    void sortRange(std::size_t first, std::size_t last, const Compare& compare)
    {
        std::vector<std::uint32_t> places(last - first);
        std::iota(places.begin(), places.end(), std::uint32_t{0});
        const int sign = descending_ ? -1 : 1;
        std::sort(places.begin(), places.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int compared = sign * compare(a, b);
            return compared != 0 ? compared < 0 : a < b;
        });
        std::vector<std::uint32_t> rows(places.size());
        for (std::size_t i = 0; i < places.size(); ++i)
            rows[i] = order_[first + places[i]];
        std::copy(rows.begin(), rows.end(), begin(first));
    }

    // Rows whose numbers tie as doubles, by their digits. One double stands
    // for a few thousand values at most, however many rows hold them: the
    // rows become the numbers of their texts, and those few are ranked.
    void sortByDigits(std::size_t first, std::size_t last)
    {
        TextDictionary texts(std::numeric_limits<std::size_t>::max());
        std::vector<std::uint32_t> ids;
        ids.reserve(last - first);
        for (std::size_t i = first; i < last; ++i)
            ids.push_back(*texts.intern(trimmedBlanks(cell_(order_[i]))));
        std::vector<std::uint32_t> byValue(texts.size());
        std::iota(byValue.begin(), byValue.end(), std::uint32_t{0});
        std::sort(byValue.begin(), byValue.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return compareDigits(texts.text(a), texts.text(b)) < 0; });
        // Texts of one value ("12.5", "12.50") share a rank.
        std::vector<std::uint32_t> rank(texts.size(), 0);
        for (std::size_t i = 1; i < byValue.size(); ++i)
            rank[byValue[i]] =
                rank[byValue[i - 1]] + (compareDigits(texts.text(byValue[i - 1]), texts.text(byValue[i])) != 0 ? 1 : 0);
        sortRange(first, last, [&](std::uint32_t a, std::uint32_t b) {
            const std::uint32_t x = rank[ids[a]];
            const std::uint32_t y = rank[ids[b]];
            return x < y ? -1 : x > y ? 1 : 0;
        });
    }

    // Every row as the number of its folded text among the column's
    // distinct ones, then the rows counted into place by the rank of their
    // text (stable by itself); false when the column holds too many
    // different texts for the budget.
    bool sortByDictionary()
    {
        constexpr std::uint32_t kNull = 0xFFFFFFFF;
        std::vector<std::uint32_t> ids(count_);
        {
            TextDictionary texts(kRestBudget);
            for (std::uint32_t row = 0; row < count_; ++row) {
                const std::string_view cell = cell_(row);
                if (cell.data() == nullptr) {
                    ids[row] = kNull;
                    continue;
                }
                folded_.clear();
                appendFolded(cell, folded_);
                const std::optional<std::uint32_t> id = texts.intern(folded_);
                if (!id)
                    return false;
                ids[row] = *id;
            }
            // Ranks from 1, the NULLs' 0.
            std::vector<std::uint32_t> byText(texts.size());
            std::iota(byText.begin(), byText.end(), std::uint32_t{0});
            std::sort(byText.begin(), byText.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return texts.text(a) < texts.text(b); });
            rank_.assign(texts.size(), 0);
            for (std::uint32_t i = 0; i < byText.size(); ++i)
                rank_[byText[i]] = i + 1;
        }
        const auto highest = static_cast<std::uint32_t>(rank_.size());
        const auto bucketOf = [&](std::uint32_t id) {
            const std::uint32_t rank = id == kNull ? 0 : rank_[id];
            return descending_ ? highest - rank : rank;
        };
        std::vector<std::uint32_t> starts(highest + 2, 0);
        for (std::uint32_t row = 0; row < count_; ++row)
            ++starts[bucketOf(ids[row]) + 1];
        for (std::size_t bucket = 1; bucket < starts.size(); ++bucket)
            starts[bucket] += starts[bucket - 1];
        for (std::uint32_t row = 0; row < count_; ++row)
            order_[starts[bucketOf(ids[row])]++] = row;
        return true;
    }

    // The rows by the first 8 bytes of their folded texts, then the rows
    // whose 8 bytes tie by the rest of their texts.
    void sortByPrefixes()
    {
        rank_ = {};
        keys_.resize(count_);
        for (std::uint32_t row = 0; row < count_; ++row)
            keys_[row] = orient(firstTextKey(cell_(row)));
        sortByKeyAndRow(keys_.data(), order_.data(), count_);
        struct Tie {
            std::size_t first;
            std::size_t last;
            std::size_t level; // the chunk of the folded texts that ties
        };
        std::vector<Tie> ties;
        forEachTie(0, count_, [&](std::size_t first, std::size_t last) {
            const std::uint64_t key = orient(keys_[first]);
            if (key >= kFirstTextKey && (key & 0xFF) != 0)
                ties.push_back({first, last, 0});
        });
        while (!ties.empty()) {
            const Tie tie = ties.back();
            ties.pop_back();
            if (sortByFoldedRest(tie.first, tie.last, (tie.level + 1) * 8))
                continue;
            // The rows of a tie are in row order: read in the order stored.
            for (std::size_t i = tie.first; i < tie.last; ++i)
                keys_[i] = orient(textChunk(cell_(order_[i]), tie.level + 1));
            sortByKeyAndRow(keys_.data() + tie.first, order_.data() + tie.first, tie.last - tie.first);
            forEachTie(tie.first, tie.last, [&](std::size_t first, std::size_t last) {
                if ((orient(keys_[first]) & 0xFF) != 0)
                    ties.push_back({first, last, tie.level + 1});
            });
        }
    }

    // Rows whose folded texts tie up to byte `skip`, by the rest of them;
    // false, with their order as it was, when the rest would take more than
    // the budget.
    bool sortByFoldedRest(std::size_t first, std::size_t last, std::size_t skip)
    {
        const std::size_t rows = last - first;
        // The ends of the texts, the places sorted and the rows put back.
        const std::size_t fixed = 3 * (rows + 1) * sizeof(std::uint32_t);
        if (fixed > kRestBudget)
            return false;
        std::vector<std::uint32_t> ends;
        ends.reserve(rows + 1);
        ends.push_back(0);
        std::string rest;
        for (std::size_t i = first; i < last; ++i) {
            folded_.clear();
            appendFolded(cell_(order_[i]), folded_);
            if (folded_.size() > skip)
                rest.append(folded_, skip);
            if (fixed + rest.capacity() > kRestBudget)
                return false;
            ends.push_back(static_cast<std::uint32_t>(rest.size()));
        }
        const auto restOf = [&](std::uint32_t place) {
            return std::string_view(rest).substr(ends[place], ends[place + 1] - ends[place]);
        };
        sortRange(first, last, [&](std::uint32_t a, std::uint32_t b) { return restOf(a).compare(restOf(b)); });
        return true;
    }

    std::vector<std::uint32_t>& order_;
    std::uint32_t count_;
    bool descending_;
    const CellSource& cell_;
    std::vector<std::uint64_t> keys_; // by place in order_
    std::vector<std::uint32_t> rank_; // of each distinct text
    std::string folded_;
};

} // namespace

void sortRows(std::vector<std::uint32_t>& order, std::uint32_t count, ColumnKind kind, bool descending,
              const CellSource& cell)
{
    Sorter sorter(order, count, descending, cell);
    if (kind == ColumnKind::Number)
        sorter.sortNumbers();
    else
        sorter.sortTexts();
}

std::uint64_t numberSortKey(std::string_view cell)
{
    bool inexact = false;
    return numberKey(cell, inexact);
}

std::uint64_t numberSortKey(double value) { return orderedBits(value); }

} // namespace kiv::gui
