#pragma once

// The page that a document is written on, chosen before its XML: the height
// of the text that heads its square tables, estimated from the font's
// metrics, and the page rule (paper.hpp).

#include "ooxml/document.hpp"
#include "ooxml/paper.hpp"

namespace sopa::ooxml {

/// The page of `document`: for its widest square table, below the paragraphs
/// that stand before its first one, as page_for_letter_grid picks it; the
/// smallest sheet of the document's paper, at letter_cell, when it has none.
GridPage page_for(const Document& document);

}  // namespace sopa::ooxml
