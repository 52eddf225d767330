#pragma once

// The puzzle document: the grid, its word list and its title laid out as a
// .docx package (layout.hpp), saved under its fixed name (names.hpp),
// reported and opened, its failures reported with their messages
// (messages.hpp).

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/layout.hpp"
#include "document/messages.hpp"
#include "document/names.hpp"
#include "generation/grid.hpp"

namespace sopa {

/// What the writer needs of the desktop, injected so that this library knows
/// nothing of the window toolkit.
struct DesktopServices {
    /// Shows a modal message (UTF-8) and returns once the user dismisses it.
    std::function<void(const std::string& text)> show_message;
    /// Asks the desktop to open `file` with its default application.
    std::function<void(const std::filesystem::path& file)> open_file;
};

/// Lays out `grid`, `words` and `title` as the puzzle document, saves it as
/// doc_name in the working directory (replacing it atomically), shows the
/// success message and then asks the desktop to open the file. A
/// PermissionDenied failure from saving, the message or the opening is
/// reported with permission_message, and a SaveFailed one with
/// save_failed_message and its reason; the call then returns normally. Any
/// other failure passes to the caller.
void save_word_search_to_word(const Grid& grid, const std::vector<std::u32string>& words,
                              std::u32string_view title, const DesktopServices& desktop);

}  // namespace sopa
