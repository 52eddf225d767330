#include "form/request/whole_number.hpp"

#include <QChar>
#include <cstddef>

#include "generation/failures.hpp"

namespace sopa {
namespace {

bool is_ascii_digit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Magnitudes as digit strings without leading zeros: the longer is the
// larger, and equal lengths compare digit by digit.
std::strong_ordering compare_magnitudes(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return a.size() <=> b.size();
    }
    const int order = a.compare(b);
    return order < 0   ? std::strong_ordering::less
           : order > 0 ? std::strong_ordering::greater
                       : std::strong_ordering::equal;
}

}  // namespace

std::strong_ordering operator<=>(const WholeNumber& a, const WholeNumber& b) {
    if (a.negative != b.negative) {
        return a.negative ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    const std::strong_ordering magnitude = compare_magnitudes(a.digits, b.digits);
    return a.negative ? 0 <=> magnitude : magnitude;
}

WholeNumber whole_number_of(std::int64_t value) {
    // The magnitude is taken unsigned so that the lowest value does not overflow.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    return {value < 0, digits};
}

WholeNumber read_whole_number(QStringView text) {
    const auto invalid = [] { return InvalidValue("not a whole number"); };
    qsizetype at = 0;
    const qsizetype end = text.size();
    while (at < end && text[at].isSpace()) {
        ++at;
    }
    bool negative = false;
    if (at < end && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    std::string digits;
    while (at < end) {
        if (is_ascii_digit(text[at])) {
            digits += static_cast<char>(text[at].unicode());
            ++at;
        } else if (text[at] == u'_' && !digits.empty() && at + 1 < end &&
                   is_ascii_digit(text[at + 1])) {
            // An underscore counts only between two digits.
            ++at;
        } else {
            break;
        }
    }
    if (digits.empty()) {
        throw invalid();
    }
    while (at < end && text[at].isSpace()) {
        ++at;
    }
    if (at != end) {
        throw invalid();
    }
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return {};  // zero, whatever its sign
    }
    digits.erase(0, first);
    return {negative, digits};
}

std::string to_decimal(const WholeNumber& number) {
    return number.negative ? "-" + number.digits : number.digits;
}

}  // namespace sopa
