#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "form/request/whole_number.hpp"

namespace sopa::fuzz {

/// Decodes fuzz bytes as UTF-8, leniently: an encoded surrogate becomes that
/// lone UTF-16 unit, as a QString may hold one, and every byte that starts no
/// well-formed sequence becomes U+FFFD.
QString qstring_from_bytes(const std::uint8_t* data, std::size_t size);

/// Whether `c` has the Unicode White_Space property.
bool is_white_space(char32_t c);

/// The whole number of `text` by the plain syntax (white space, one optional
/// sign, ASCII digits with single underscores between them, white space), or
/// nothing when the text does not match. White space here is `space_set`.
/// Matched by a regular expression of that syntax, not by a scan like the
/// program's reader, so that the two can disagree.
std::optional<WholeNumber> reference_whole_number(QStringView text, bool (*space_set)(char32_t));

/// The six ASCII white-space characters: space, tab, LF, VT, FF, CR.
bool is_ascii_space(char32_t c);

/// A readable form of `text` for a report: printable ASCII as is, the rest
/// as \u{...}; cut after `limit` units.
std::string describe(QStringView text, std::size_t limit = 200);

/// Whether XML holds `text` as it stands: scalar values only, none of them a
/// control character or a noncharacter. For other text a writer may substitute.
bool is_plain_text(std::u32string_view text);

/// Reports a finding with `what` and aborts, so that libFuzzer saves the input.
[[noreturn]] void finding(const std::string& what);

}  // namespace sopa::fuzz
