#pragma once

// The finished .docx package: the page chosen (layout.hpp), the parts written
// (xml.hpp) and zipped.

#include <string>

#include "ooxml/document.hpp"

namespace sopa::ooxml {

/// The complete .docx package of `document`, as bytes. Throws
/// std::runtime_error when the archive cannot be built.
std::string package_bytes(const Document& document);

}  // namespace sopa::ooxml
