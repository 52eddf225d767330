// The whole-number reader never crashes, fails only with InvalidValue, and
// agrees with a plain reference reading of the syntax on every input.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "form/request/whole_number.hpp"
#include "fuzz_text.hpp"
#include "generation/failures.hpp"

namespace {

using sopa::WholeNumber;

std::string shown(const std::optional<WholeNumber>& number) {
    return number ? sopa::to_decimal(*number) : std::string("invalid");
}

void check_canonical(const WholeNumber& number, const std::string& input) {
    const bool digits_only = !number.digits.empty() &&
                             number.digits.find_first_not_of("0123456789") == std::string::npos;
    const bool no_leading_zero = number.digits == "0" || number.digits.front() != '0';
    if (!digits_only || !no_leading_zero || (number.negative && number.digits == "0")) {
        sopa::fuzz::finding("non-canonical number '" + number.digits + "' from " + input);
    }
}

// The ordering against fixed-width numbers, on which the size check relies.
void check_ordering(const WholeNumber& number, const std::string& input) {
    const auto max = sopa::whole_number_of(std::numeric_limits<std::int64_t>::max());
    const auto min = sopa::whole_number_of(std::numeric_limits<std::int64_t>::min());
    if (number.digits.size() <= 18) {
        const std::int64_t value =
            (number.negative ? -1 : 1) * static_cast<std::int64_t>(std::stoll(number.digits));
        if (sopa::whole_number_of(value) != number) {
            sopa::fuzz::finding("whole_number_of disagrees on " + input);
        }
        for (const std::int64_t other : {value - 1, value, value + 1, std::int64_t{0}}) {
            const auto expected = value <=> other;
            if ((number <=> sopa::whole_number_of(other)) != expected) {
                sopa::fuzz::finding("ordering against " + std::to_string(other) + " wrong for " +
                                    input);
            }
        }
    } else if (number.digits.size() > 19) {
        const bool ordered = number.negative ? number < min : number > max;
        if (!ordered) {
            sopa::fuzz::finding("a " + std::to_string(number.digits.size()) +
                                "-digit number is not beyond the 64-bit range: " + input);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = sopa::fuzz::qstring_from_bytes(data, size);
    const std::string input = "'" + sopa::fuzz::describe(text) + "'";

    std::optional<WholeNumber> read;
    try {
        read = sopa::read_whole_number(text);
    } catch (const sopa::InvalidValue&) {
    }
    const auto expected = sopa::fuzz::reference_whole_number(text, sopa::fuzz::is_white_space);
    if (read != expected) {
        sopa::fuzz::finding("read_whole_number gave " + shown(read) + ", the reference " +
                            shown(expected) + ", for " + input);
    }
    if (!read) {
        return 0;
    }
    check_canonical(*read, input);
    check_ordering(*read, input);
    const std::string decimal = sopa::to_decimal(*read);
    if (sopa::read_whole_number(QString::fromStdString(decimal)) != *read) {
        sopa::fuzz::finding("to_decimal does not read back: '" + decimal + "' from " + input);
    }
    return 0;
}
