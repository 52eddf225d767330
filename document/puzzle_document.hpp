#pragma once

// The puzzle document: the grid, its word list and its title laid out as a
// .docx package, saved under its fixed name, reported and opened.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "generation/grid.hpp"
#include "save/atomic_file.hpp"  // the save's failures, which pass through here

namespace sopa {

/// The fixed name of the puzzle document, relative to the working directory.
inline constexpr std::string_view doc_name = "Sopa_de_Letras.docx";

/// Shown once the document is saved.
inline constexpr std::string_view success_message =
    "Sopa de letras generada y guardada en 'Sopa_de_Letras.docx'";

/// Shown when saving, reporting or opening the document is refused.
inline constexpr std::string_view permission_message =
    "Error: Cierra el archivo 'Sopa_de_Letras.docx' antes de volver a generarlo.";

/// What the writer needs of the desktop, injected so that this library knows
/// nothing of the window toolkit.
struct DesktopServices {
    /// Shows a modal message (UTF-8) and returns once the user dismisses it.
    std::function<void(const std::string& text)> show_message;
    /// Asks the desktop to open `file` with its default application.
    std::function<void(const std::filesystem::path& file)> open_file;
};

/// The complete puzzle document for `grid`, `words` and `title`, as the bytes
/// of a .docx package, without saving it. Text goes in as typed, except that
/// characters XML 1.0 cannot hold (C0 controls other than tab, line feed and
/// carriage return; U+FFFE, U+FFFF; surrogates and values above U+10FFFF) are
/// left out, and a line feed, a carriage return or the pair CR LF becomes one
/// line break.
std::string build_puzzle_document(const Grid& grid, const std::vector<std::u32string>& words,
                                  std::u32string_view title);

/// Lays out `grid`, `words` and `title` as the puzzle document, saves it as
/// doc_name in the working directory (replacing it atomically), shows the
/// success message and then asks the desktop to open the file. A
/// permission_denied failure from saving, the message or the opening is
/// reported with permission_message and the call returns normally; any other
/// failure passes to the caller.
void save_word_search_to_word(const Grid& grid, const std::vector<std::u32string>& words,
                              std::u32string_view title, const DesktopServices& desktop);

}  // namespace sopa
