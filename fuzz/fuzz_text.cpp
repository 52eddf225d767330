#include "fuzz_text.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <vector>

#include "support/docx_reader.hpp"

namespace sopa::fuzz {

QString qstring_from_bytes(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    QString text;
    text.reserve(static_cast<qsizetype>(size));
    std::size_t i = 0;
    while (i < size) {
        const std::optional<testing::Utf8Character> c = testing::decode_utf8_at(bytes, i);
        if (!c) {
            text.append(QChar(0xFFFD));
            ++i;
            continue;
        }
        if (c->code_point >= 0x10000) {
            text.append(QChar(QChar::highSurrogate(c->code_point)));
            text.append(QChar(QChar::lowSurrogate(c->code_point)));
        } else {
            text.append(QChar(static_cast<char16_t>(c->code_point)));
        }
        i += c->length;
    }
    return text;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_ascii_space(char32_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D);
}

std::optional<WholeNumber> reference_whole_number(QStringView text, bool (*space_set)(char32_t)) {
    // The text as tokens of the grammar: a run of white space is ' ', a run of
    // ASCII digits is 'd' (its digits kept aside), a sign or an underscore is
    // itself, and anything else is '?'. Folding runs keeps the regular
    // expression's backtracking shallow on long texts.
    std::string tokens;
    std::vector<std::string> digit_runs;
    for (const QChar unit : text) {
        const char16_t u = unit.unicode();
        const bool digit = u >= u'0' && u <= u'9';
        const char token = space_set(u)                            ? ' '
                           : digit                                 ? 'd'
                           : (u == u'+' || u == u'-' || u == u'_') ? static_cast<char>(u)
                                                                   : '?';
        const bool continues_run =
            !tokens.empty() && tokens.back() == token && (token == ' ' || token == 'd');
        if (!continues_run) {
            tokens += token;
            if (digit) {
                digit_runs.emplace_back();
            }
        }
        if (digit) {
            digit_runs.back() += static_cast<char>(u);
        }
    }
    // White space, one optional sign, digit runs joined by single underscores,
    // white space.
    static const std::regex grammar(R"( ?([+-]?)d(?:_d)* ?)");
    std::smatch match;
    if (!std::regex_match(tokens, match, grammar)) {
        return std::nullopt;
    }
    // The value: all digits in order, without the zeros that lead them.
    std::string digits;
    for (const std::string& run : digit_runs) {
        digits += run;
    }
    const auto significant =
        std::find_if(digits.begin(), digits.end() - 1, [](char c) { return c != '0'; });
    WholeNumber number;
    number.digits.assign(significant, digits.end());
    number.negative = match[1] == "-" && number.digits != "0";
    return number;
}

std::string describe(QStringView text, std::size_t limit) {
    std::string out;
    std::size_t shown = 0;
    for (const QChar unit : text) {
        if (shown++ == limit) {
            out += "...(" + std::to_string(text.size()) + " units)";
            break;
        }
        const char16_t u = unit.unicode();
        if (u >= 0x20 && u < 0x7F && u != u'\\') {
            out += static_cast<char>(u);
        } else {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u{%X}", static_cast<unsigned>(u));
            out += buffer;
        }
    }
    return out;
}

bool is_plain_text(std::u32string_view text) {
    for (const char32_t c : text) {
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        const bool scalar = c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
        if (control || !scalar || c == 0xFFFE || c == 0xFFFF) {
            return false;
        }
    }
    return true;
}

void finding(const std::string& what) {
    std::fprintf(stderr, "FUZZ FINDING: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace sopa::fuzz
