#include "guikit/grid_sort.h"

#include "guikit/text_fold.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <string>

namespace kiv::gui {

namespace {

// The keys of a NULL, an empty cell and, in a column of numbers, a text that
// is no number: below every other key (a text's first byte is never 0, a
// double's ordered bits are never this low).
constexpr std::uint64_t kNullKey = 0;
constexpr std::uint64_t kEmptyKey = 1;
constexpr std::uint64_t kNotNumberKey = 2;
// Keys below this at the first level are NULL or empty texts: nothing follows.
constexpr std::uint64_t kFirstTextKey = std::uint64_t{1} << 56;

// Where the rest of the texts of rows whose first bytes tie go, at most.
constexpr std::size_t kRestBudget = std::size_t{2} << 20;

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
    foldedPart(cell, level * 8, bytes, 8);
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

class Sorter {
public:
    Sorter(std::vector<std::uint32_t>& order, std::uint32_t count, bool descending, const CellSource& cell)
        : order_(order), keys_(count), descending_(descending), cell_(cell)
    {
        order_.resize(count);
        std::iota(order_.begin(), order_.end(), std::uint32_t{0});
    }

    void sortNumbers()
    {
        std::vector<bool> inexact(keys_.size());
        for (std::uint32_t row = 0; row < keys_.size(); ++row) {
            bool loose = false;
            keys_[row] = numberKey(cell_(row), loose);
            if (loose)
                inexact[row] = true;
        }
        sortByKeys(0, order_.size());
        forEachTie(0, order_.size(), [&](std::size_t first, std::size_t last) {
            if (std::any_of(order_.begin() + static_cast<std::ptrdiff_t>(first),
                            order_.begin() + static_cast<std::ptrdiff_t>(last),
                            [&](std::uint32_t row) { return inexact[row]; }))
                sortByDigits(first, last);
        });
    }

    void sortTexts()
    {
        for (std::uint32_t row = 0; row < keys_.size(); ++row)
            keys_[row] = firstTextKey(cell_(row));
        sortByKeys(0, order_.size());
        struct Tie {
            std::size_t first;
            std::size_t last;
            std::size_t level; // the chunk of the folded texts that ties
        };
        std::vector<Tie> ties;
        forEachTie(0, order_.size(), [&](std::size_t first, std::size_t last) {
            if (keys_[order_[first]] >= kFirstTextKey && (keys_[order_[first]] & 0xFF) != 0)
                ties.push_back({first, last, 0});
        });
        while (!ties.empty()) {
            const Tie tie = ties.back();
            ties.pop_back();
            if (sortByRest(tie.first, tie.last, (tie.level + 1) * 8))
                continue;
            for (std::size_t i = tie.first; i < tie.last; ++i)
                keys_[order_[i]] = textChunk(cell_(order_[i]), tie.level + 1);
            sortByKeys(tie.first, tie.last);
            forEachTie(tie.first, tie.last, [&](std::size_t first, std::size_t last) {
                if ((keys_[order_[first]] & 0xFF) != 0)
                    ties.push_back({first, last, tie.level + 1});
            });
        }
    }

private:
    auto begin(std::size_t at) { return order_.begin() + static_cast<std::ptrdiff_t>(at); }

    void sortByKeys(std::size_t first, std::size_t last)
    {
        const std::uint64_t* keys = keys_.data();
        if (descending_)
            std::sort(begin(first), begin(last), [keys](std::uint32_t a, std::uint32_t b) {
                return keys[a] != keys[b] ? keys[a] > keys[b] : a < b;
            });
        else
            std::sort(begin(first), begin(last), [keys](std::uint32_t a, std::uint32_t b) {
                return keys[a] != keys[b] ? keys[a] < keys[b] : a < b;
            });
    }

    // Calls `run(first, last)` for every run of two rows or more whose keys tie.
    template <typename Run>
    void forEachTie(std::size_t first, std::size_t last, const Run& run)
    {
        while (first < last) {
            std::size_t end = first + 1;
            while (end < last && keys_[order_[end]] == keys_[order_[first]])
                ++end;
            if (end - first > 1)
                run(first, end);
            first = end;
        }
    }

    // Rows whose numbers tie as doubles, by their digits.
    void sortByDigits(std::size_t first, std::size_t last)
    {
        std::vector<std::string> texts;
        texts.reserve(last - first);
        for (std::size_t i = first; i < last; ++i) {
            keys_[order_[i]] = texts.size();
            texts.emplace_back(cell_(order_[i]));
        }
        const int sign = descending_ ? -1 : 1;
        std::sort(begin(first), begin(last), [&](std::uint32_t a, std::uint32_t b) {
            const int compared = sign * compareDigits(texts[keys_[a]], texts[keys_[b]]);
            return compared != 0 ? compared < 0 : a < b;
        });
    }

    // Rows whose folded texts tie up to byte `skip`, by the rest of them;
    // false, with their order as it was, when the rest would take more than
    // the budget.
    bool sortByRest(std::size_t first, std::size_t last, std::size_t skip)
    {
        const std::size_t rows = last - first;
        if ((rows + 1) * sizeof(std::uint32_t) > kRestBudget)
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
            if (rest.size() + ends.capacity() * sizeof(std::uint32_t) > kRestBudget)
                return false;
            keys_[order_[i]] = ends.size() - 1;
            ends.push_back(static_cast<std::uint32_t>(rest.size()));
        }
        const auto restOf = [&](std::uint32_t row) {
            const std::uint64_t slot = keys_[row];
            return std::string_view(rest).substr(ends[slot], ends[slot + 1] - ends[slot]);
        };
        const int sign = descending_ ? -1 : 1;
        std::sort(begin(first), begin(last), [&](std::uint32_t a, std::uint32_t b) {
            const int compared = sign * restOf(a).compare(restOf(b));
            return compared != 0 ? compared < 0 : a < b;
        });
        return true;
    }

    std::vector<std::uint32_t>& order_;
    std::vector<std::uint64_t> keys_; // by stored row
    bool descending_;
    const CellSource& cell_;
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

int compareCells(std::string_view a, std::string_view b, ColumnKind kind)
{
    const auto sign = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    if (kind == ColumnKind::Number) {
        bool looseA = false;
        bool looseB = false;
        const std::uint64_t keyA = numberKey(a, looseA);
        const std::uint64_t keyB = numberKey(b, looseB);
        if (keyA != keyB)
            return sign(keyA, keyB);
        return looseA || looseB ? compareDigits(a, b) : 0;
    }
    const std::uint64_t keyA = firstTextKey(a);
    const std::uint64_t keyB = firstTextKey(b);
    if (keyA != keyB || keyA < kFirstTextKey)
        return sign(keyA, keyB);
    return sign(folded(a).compare(folded(b)), 0);
}

} // namespace kiv::gui
