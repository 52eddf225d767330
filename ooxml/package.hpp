#pragma once

// The finished .docx package: the parts written (xml.hpp) and zipped.

#include <string>

#include "ooxml/document.hpp"
#include "ooxml/paper.hpp"

namespace sopa::ooxml {

/// The complete .docx package of `document` on `page`, as bytes. Throws
/// std::runtime_error when the archive cannot be built.
std::string package_bytes(const Document& document, const Page& page);

}  // namespace sopa::ooxml
