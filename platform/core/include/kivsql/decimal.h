#pragma once

#include "kivsql/export.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// An exact decimal number that carries its own count of decimals.
//
// Every value of an INT UNSIGNED, a BIGINT UNSIGNED (up to 18446744073709551615)
// and a DECIMAL(16,2) column (also negative ones) is held digit for digit, and
// rounding acts on the decimal digits, never on a binary floating-point
// approximation. The coefficient holds up to 38 significant digits.
class KIVSQL_EXPORT Decimal {
public:
    // Zero, no decimals.
    Decimal() = default;

    // Whole numbers, no decimals.
    static Decimal fromInteger(std::int64_t value);
    static Decimal fromUnsigned(std::uint64_t value);

    // Reads plain decimal notation ("12", "-0.50", "+3.", ".5") and scientific
    // notation ("1.5e-3", "1E20") as the server writes FLOAT and DOUBLE values.
    // The count of decimals is the count of digits after the point, adjusted
    // by the exponent ("1.50" has 2, "1.5e-3" has 4, "1e20" has 0).
    // Returns nothing for any other text, or when the value has more
    // significant digits than the coefficient can hold.
    static std::optional<Decimal> parse(std::string_view text);

    // True when `text` is exactly what toText() writes for the value it
    // holds with `decimals` decimals: an optional minus, no leading zero, a
    // point and exactly that many decimals (none for 0), never "-0", and no
    // more digits than the coefficient holds. Such a text can be shown as it
    // stands, without being read as a number first.
    static bool isPlainText(std::string_view text, int decimals);

    int decimals() const;
    bool isNegative() const;
    bool isZero() const;

    // The same value carrying `count` decimals; fewer decimals round half away
    // from zero, more append zeros.
    Decimal withDecimals(int count) const;

    // Plain decimal notation with exactly decimals() decimals, a minus sign in
    // front when negative (never "-0"), no blanks: "12.50", "-5", "0.001".
    std::string toText() const;

    // The number rounded to whole units, filled on the left with "0" to
    // `width` characters; `width` "*" characters when it does not fit
    // (a negative number counts its minus sign).
    std::string zeroFilled(int width) const;

    // Nearest double, for callers that need one (never used for rounding).
    double toDouble() const;

    // Exact arithmetic where the result fits; nothing on overflow.
    std::optional<Decimal> plus(const Decimal& other) const;

    // Numeric comparison: 1.5 and 1.50 are equal.
    friend KIVSQL_EXPORT bool operator==(const Decimal& a, const Decimal& b);
    friend KIVSQL_EXPORT std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

private:
    // value = coefficient_ * 10^-scale_
    __int128 coefficient_ = 0;
    int scale_ = 0;
};

} // namespace kiv
