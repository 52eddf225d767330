#pragma once

// The XML of a package's parts (WordprocessingML), each as text: the main
// part written on the page its caller chose (paper.hpp), and the parts of the
// default template.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "ooxml/document.hpp"
#include "ooxml/paper.hpp"

namespace sopa::ooxml {

/// The parts of a package, by name, in the order a reader expects them:
/// content types first.
using Parts = std::array<std::pair<const char*, std::string>, 8>;

/// Every part of the package of `document` on `page`.
Parts package_parts(const Document& document, const Page& page);

/// The main part (word/document.xml) of `document` on `page`, as written into
/// the package.
std::string document_xml(const Document& document, const Page& page);

/// Appends `text` to `out` as the XML character content of a WordprocessingML
/// run: special characters escaped, line feeds and carriage returns as breaks,
/// tabs as tabs, and characters that XML 1.0 cannot hold left out.
void append_run_content(std::string& out, std::u32string_view text);

}  // namespace sopa::ooxml
