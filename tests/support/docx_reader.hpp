#pragma once

// Reads a .docx package back for the tests and fuzz targets: its parts, parsed
// with pugixml, the text of WordprocessingML paragraphs, and the puzzle's
// blocks with the checks that every complete puzzle document passes.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sopa::testing {

/// A .docx package that does not unzip, holds a part that does not parse, or
/// lacks the puzzle's layout; what() names the first fault found.
class package_fault : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// One part of a zip package: its name and its uncompressed bytes.
struct PackagePart {
    std::string name;
    std::string bytes;
};

/// What a puzzle document holds, read back from its package. Texts are UTF-8;
/// a tab element reads as a tab and a break as a line feed.
struct PuzzleContents {
    std::string title;                                 // the title paragraph
    std::vector<std::vector<std::string>> grid;        // the grid table, cell by cell
    std::vector<std::vector<std::string>> word_table;  // the word table, cell by cell
};

/// Every part of the zip package `bytes`, with checksums verified. Throws
/// package_fault when the package does not unzip.
std::vector<PackagePart> unzip_package(std::string_view bytes);

/// Reads a complete puzzle document: the package unzips, every XML part parses
/// and holds only characters that XML allows, text with white space at an end
/// is marked to keep it, and the body ends with the title paragraph, a spacer,
/// the grid table, a spacer, the word table and an empty closing paragraph.
/// Throws package_fault otherwise.
PuzzleContents read_puzzle_package(std::string_view bytes);

/// One character decoded from UTF-8 and the number of bytes it took.
struct Utf8Character {
    char32_t code_point;
    std::size_t length;
};

/// Decodes the character that starts at byte `at` of `bytes`, or nothing when
/// no well-formed sequence starts there (a truncated or overlong sequence, a
/// stray continuation byte, a value above U+10FFFF). An encoded surrogate is
/// decoded as it stands, for callers that want to see one.
std::optional<Utf8Character> decode_utf8_at(std::string_view bytes, std::size_t at);

/// The parts of a package, by name. Throws package_fault when `bytes` does
/// not unzip.
std::map<std::string, std::string> read_package(std::string_view bytes);

/// `xml` parsed, keeping whitespace-only text; throws std::runtime_error when
/// it is not well-formed.
std::unique_ptr<pugi::xml_document> parse_xml(const std::string& xml);

/// The text of a run, paragraph or cell as a word processor shows it: w:t
/// text, a tab for w:tab, and a line feed for each line break, w:br or w:cr
/// (a carriage return element breaks the line too).
std::string text_of(const pugi::xml_node& node);

/// The element children of `node` named `name`, in order.
std::vector<pugi::xml_node> children_named(const pugi::xml_node& node, const char* name);

/// The contents of the file at `path`.
std::string read_file(const std::filesystem::path& path);

}  // namespace sopa::testing
