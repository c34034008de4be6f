/*
 * Keeps an exact decimal as a signed 128-bit coefficient and a scale, the count of digits after
 * the point, so 12.50 is 1250 with scale 2. parse turns text into that pair, by a short path for
 * ordinary counts and prices and a long one for the rest, and toText writes the pair back. Adding
 * and comparing first bring both coefficients to the larger scale; rounding divides by a power of
 * ten. When digits outgrow the coefficient, parse and plus return nothing, while withDecimals
 * returns the value unchanged.
 */
#include "kivsql/decimal.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace kiv {

namespace {

using Int = __int128;

// A signed 128-bit integer reaches about 1.7 * 10^38, so 10^38 can still be formed as the bound
// that fits tests against, and 10^39 cannot.
constexpr int kMaxDigits = 38;

// 10^n for 0 <= n <= 38.
Int power10(int n)
{
    Int p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// The coefficient never holds more than kMaxDigits digits, so that aligning
// two values of the same magnitude class and adding them cannot overflow
// unnoticed.
bool fits(Int value) { return value < power10(kMaxDigits) && value > -power10(kMaxDigits); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string digitsOf(Int magnitude)
{
    // Counts and prices fit in 64 bits: converted by the library without a
    // division of 128-bit numbers per digit.
    if (magnitude <= std::numeric_limits<std::uint64_t>::max()) {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(magnitude)).ptr;
        return std::string(buffer, end);
    }
    // Zero has gone the short way above; here it would give an empty text. The digits come out
    // lowest first, hence the reversal.
    std::string digits;
    while (magnitude > 0) {
        digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// Multiplies by 10^n; false on overflow.
bool scaleUp(Int& value, int n)
{
    // On overflow `value` is left holding the wrapped product, so a caller that gets false must
    // not use it. With n of 0 or less it stays unchanged.
    for (int i = 0; i < n; ++i)
        if (__builtin_mul_overflow(value, Int(10), &value))
            return false;
    return true;
}

} // namespace

Decimal Decimal::fromInteger(std::int64_t value)
{
    Decimal d;
    d.coefficient_ = value;
    return d;
}

Decimal Decimal::fromUnsigned(std::uint64_t value)
{
    Decimal d;
    d.coefficient_ = static_cast<Int>(value);
    return d;
}

std::optional<Decimal> Decimal::parse(std::string_view text)
{
    // Counts and prices, as the server writes them: an optional sign, digits
    // and at most one point, no exponent, 19 characters at most. Their
    // digits fit 64 bits, so one pass gathers them with nothing to check.
    if (text.size() <= 19) {
        std::size_t i = 0;
        const bool negative = !text.empty() && text[0] == '-';
        if (negative || (!text.empty() && text[0] == '+'))
            ++i;
        std::uint64_t digits = 0;
        std::size_t point = std::string_view::npos;
        bool anyDigit = false;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (isDigit(c)) {
                digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
                anyDigit = true;
            } else if (c == '.' && point == std::string_view::npos) {
                point = i;
            } else {
                break;
            }
        }
        // An exponent, a stray character or a lone sign fails this test, and the long path reads
        // the text again from its start. The scale is the count of characters behind the point:
        // "12.50" has 5 characters and its point at index 2, so 5 - 1 - 2 = 2 decimals with
        // coefficient 1250.
        if (i == text.size() && anyDigit) {
            Decimal d;
            d.coefficient_ = negative ? -static_cast<Int>(digits) : static_cast<Int>(digits);
            d.scale_ = point == std::string_view::npos ? 0 : static_cast<int>(text.size() - 1 - point);
            return d;
        }
    }

    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    // Digits gather in 64 bits, 18 at a time, and only then go into the
    // 128-bit coefficient: a price or a count never needs the wide steps.
    constexpr int kChunkDigits = 18;
    Int coefficient = 0;
    std::uint64_t chunk = 0;
    int chunkDigits = 0;
    int significant = 0;
    int fractionDigits = 0;
    bool anyDigit = false;
    bool inFraction = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !inFraction) {
            inFraction = true;
            continue;
        }
        if (!isDigit(c))
            break;
        anyDigit = true;
        // Leading zeros do not use up the 38 digits, even behind the point: "0.005" has one
        // significant digit but three fraction digits.
        if (significant > 0 || c != '0')
            ++significant;
        if (significant > kMaxDigits)
            return std::nullopt;
        chunk = chunk * 10 + static_cast<std::uint64_t>(c - '0');
        if (++chunkDigits == kChunkDigits) {
            coefficient = coefficient * static_cast<Int>(1'000'000'000'000'000'000ULL) + static_cast<Int>(chunk);
            chunk = 0;
            chunkDigits = 0;
        }
        if (inFraction)
            ++fractionDigits;
    }
    if (!anyDigit)
        return std::nullopt;
    if (chunkDigits > 0) {
        std::uint64_t scale = 1;
        for (int d = 0; d < chunkDigits; ++d)
            scale *= 10;
        coefficient = coefficient * static_cast<Int>(scale) + static_cast<Int>(chunk);
    }

    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        if (i == text.size() || !isDigit(text[i]))
            return std::nullopt;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            exponent = exponent * 10 + (text[i] - '0');
            if (exponent > 100000)
                return std::nullopt;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != text.size())
        return std::nullopt;

    // A negative exponent adds decimals: "1.5e-3" gives 1 + 3 = 4 with coefficient 15. A positive
    // one takes them away, and what falls below zero becomes zeros in the coefficient: "1.5e3"
    // gives 1 - 3 = -2, so 15 * 100 with scale 0.
    long scale = fractionDigits - exponent;
    if (scale < 0) {
        // The 128-bit type also holds some 39-digit numbers, so fits is needed even after scaleUp
        // succeeds: "1e38" scales without overflow and is refused here.
        if (-scale > kMaxDigits || !scaleUp(coefficient, static_cast<int>(-scale)) || !fits(coefficient))
            return std::nullopt;
        scale = 0;
    }
    Decimal d;
    d.coefficient_ = negative ? -coefficient : coefficient;
    d.scale_ = static_cast<int>(scale);
    return d;
}

bool Decimal::isPlainText(std::string_view text, int decimals)
{
    if (decimals < 0)
        return false;
    std::size_t i = text.starts_with('-') ? 1 : 0;
    const std::size_t firstDigit = i;
    bool nonZero = false;
    for (; i < text.size() && isDigit(text[i]); ++i)
        nonZero = nonZero || text[i] != '0';
    const std::size_t integerDigits = i - firstDigit;
    // toText writes a single zero before the point for values below 1 and no other leading zero,
    // so "0.50" passes while ".50" and "007" do not.
    if (integerDigits == 0 || (integerDigits > 1 && text[firstDigit] == '0'))
        return false;
    if (decimals > 0) {
        if (i == text.size() || text[i] != '.')
            return false;
        ++i;
        for (int d = 0; d < decimals; ++d, ++i) {
            if (i == text.size() || !isDigit(text[i]))
                return false;
            nonZero = nonZero || text[i] != '0';
        }
    }
    if (i != text.size())
        return false;
    if (firstDigit == 1 && !nonZero)
        return false; // "-0"
    // A lone zero before the point counts as a digit too, so "0." followed by 38 decimals is
    // turned down; shownFieldText then reads it as a number instead.
    return integerDigits + static_cast<std::size_t>(decimals) <= kMaxDigits;
}

int Decimal::decimals() const { return scale_; }

bool Decimal::isNegative() const { return coefficient_ < 0; }

bool Decimal::isZero() const { return coefficient_ == 0; }

Decimal Decimal::withDecimals(int count) const
{
    count = std::max(count, 0);
    Decimal d = *this;
    if (count >= scale_) {
        // When the added zeros do not fit, the result keeps its old scale, so decimals() can
        // differ from the `count` asked for.
        Int value = coefficient_;
        if (!scaleUp(value, count - scale_) || !fits(value))
            return *this; // cannot carry that many digits; keep the exact value
        d.coefficient_ = value;
        d.scale_ = count;
        return d;
    }
    const int drop = scale_ - count;
    d.scale_ = count;
    // The coefficient has at most 38 digits, so dropping 39 or more leaves less than a tenth of a
    // unit, which rounds to zero. power10 could not form that divisor.
    if (drop > kMaxDigits) {
        d.coefficient_ = 0;
        return d;
    }
    const Int divisor = power10(drop);
    // Rounding the magnitude and restoring the sign afterwards takes halves away from zero on both
    // sides: 2.345 to two decimals is 2345 / 10 = 234 remainder 5, and 5 * 2 reaches 10, so 2.35;
    // likewise -2.345 gives -2.35.
    const Int magnitude = coefficient_ < 0 ? -coefficient_ : coefficient_;
    Int quotient = magnitude / divisor;
    const Int remainder = magnitude % divisor;
    if (remainder * 2 >= divisor)
        ++quotient;
    d.coefficient_ = coefficient_ < 0 ? -quotient : quotient;
    return d;
}

std::string Decimal::toText() const
{
    const Int magnitude = coefficient_ < 0 ? -coefficient_ : coefficient_;
    std::string digits = digitsOf(magnitude);
    // Fills up so that a digit stands before the point: coefficient 5 with scale 3 becomes "0005",
    // which is split into "0.005".
    if (static_cast<int>(digits.size()) <= scale_)
        digits.insert(0, static_cast<std::size_t>(scale_ + 1) - digits.size(), '0');
    std::string text;
    if (coefficient_ < 0)
        text.push_back('-');
    const std::size_t integerDigits = digits.size() - static_cast<std::size_t>(scale_);
    text.append(digits, 0, integerDigits);
    if (scale_ > 0) {
        text.push_back('.');
        text.append(digits, integerDigits, std::string::npos);
    }
    return text;
}

std::string Decimal::zeroFilled(int width) const
{
    // Rounding comes first, so that sign and length are those of the whole number: -0.4 becomes 0
    // and takes no minus. With width 5, -42 has room for 4 digits and gives "-0042", while 123456
    // gives "*****".
    const Decimal whole = withDecimals(0);
    const Int magnitude = whole.coefficient_ < 0 ? -whole.coefficient_ : whole.coefficient_;
    std::string digits = digitsOf(magnitude);
    const bool negative = whole.coefficient_ < 0;
    const int room = width - (negative ? 1 : 0);
    if (width <= 0 || static_cast<int>(digits.size()) > room)
        return std::string(static_cast<std::size_t>(std::max(width, 0)), '*');
    digits.insert(0, static_cast<std::size_t>(room) - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

double Decimal::toDouble() const { return std::strtod(toText().c_str(), nullptr); }

std::optional<Decimal> Decimal::plus(const Decimal& other) const
{
    const int scale = std::max(scale_, other.scale_);
    Int a = coefficient_;
    Int b = other.coefficient_;
    if (!scaleUp(a, scale - scale_) || !scaleUp(b, scale - other.scale_))
        return std::nullopt;
    Decimal d;
    if (__builtin_add_overflow(a, b, &d.coefficient_) || !fits(d.coefficient_))
        return std::nullopt;
    d.scale_ = scale;
    return d;
}

// Comparing the fields would tell 1.5 (15, scale 1) from 1.50 (150, scale 2).
bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == std::strong_ordering::equal; }

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b)
{
    const bool aNegative = a.coefficient_ < 0;
    const bool bNegative = b.coefficient_ < 0;
    if (aNegative != bNegative)
        return aNegative ? std::strong_ordering::less : std::strong_ordering::greater;
    Int x = a.coefficient_;
    Int y = b.coefficient_;
    // Bring both to the larger scale; a side that overflows is the larger in
    // magnitude, since both have the same sign.
    const bool xFits = scaleUp(x, std::max(0, b.scale_ - a.scale_));
    const bool yFits = scaleUp(y, std::max(0, a.scale_ - b.scale_));
    if (!xFits || !yFits) {
        // Only the side with fewer decimals is scaled up, so both cannot overflow at once. Among
        // negative numbers the larger magnitude is the lesser value.
        const bool aBigger = !xFits;
        if (aNegative)
            return aBigger ? std::strong_ordering::less : std::strong_ordering::greater;
        return aBigger ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (x < y)
        return std::strong_ordering::less;
    if (x > y)
        return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

} // namespace kiv
