#pragma once

// Reads a .docx package back for the tests: its parts by name, parsed with
// pugixml, and the text of WordprocessingML paragraphs.

#include <filesystem>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace sopa::testing {

/// The parts of a package, by name. Throws std::runtime_error when `bytes`
/// is no ZIP archive.
std::map<std::string, std::string> read_package(const std::string& bytes);

/// `xml` parsed, keeping whitespace-only text; throws std::runtime_error when
/// it is not well-formed.
std::unique_ptr<pugi::xml_document> parse_xml(const std::string& xml);

/// The text of a run or paragraph as a reader sees it: w:t text, a tab for
/// w:tab, a line feed for w:br.
std::string text_of(const pugi::xml_node& node);

/// The element children of `node` named `name`, in order.
std::vector<pugi::xml_node> children_named(const pugi::xml_node& node, const char* name);

/// The contents of the file at `path`.
std::string read_file(const std::filesystem::path& path);

}  // namespace sopa::testing
