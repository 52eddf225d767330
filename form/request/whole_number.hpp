#pragma once

#include <QStringView>
#include <compare>
#include <cstdint>
#include <string>

namespace sopa {

/// A signed whole number of any size, as read from a number text.
struct WholeNumber {
    bool negative = false;     // never set for zero
    std::string digits = "0";  // ASCII decimal digits, no leading zeros

    friend bool operator==(const WholeNumber&, const WholeNumber&) = default;
    friend std::strong_ordering operator<=>(const WholeNumber& a, const WholeNumber& b);
};

/// The whole number of `value`.
WholeNumber whole_number_of(std::int64_t value);

/// Reads a whole number: optional white space (ASCII or Unicode), one optional
/// sign, ASCII decimal digits with single underscores allowed between digits,
/// optional white space. Throws InvalidValue when the text does not match.
WholeNumber read_whole_number(QStringView text);

/// The plain decimal numeral: a minus sign when negative, no plus sign, no
/// leading zeros, no grouping.
std::string to_decimal(const WholeNumber& number);

}  // namespace sopa
