#pragma once

// The per-system half of region_paper.cpp: region_paper_unix.cpp and
// region_paper_win.cpp.

#include <optional>

#include "ooxml/paper.hpp"

namespace sopa::detail {

/// The paper family of the user's region as this system states it, or nothing
/// when it states none that can be read.
std::optional<ooxml::PaperFamily> system_paper_family();

}  // namespace sopa::detail
