#pragma once

// UTF-8 from Unicode code points, as the documents, the messages and the
// generation's failures write their text.

#include <string>
#include <string_view>

namespace sopa {

/// Whether `c` is a Unicode scalar value (a code point that is no surrogate).
constexpr bool is_scalar_value(char32_t c) {
    return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}

/// The UTF-8 form of `text`; a code point that is no scalar value becomes U+FFFD.
std::string to_utf8(std::u32string_view text);

/// Appends the UTF-8 form of `c` to `out`, U+FFFD for a code point that is no scalar value.
void append_utf8(std::string& out, char32_t c);

}  // namespace sopa
