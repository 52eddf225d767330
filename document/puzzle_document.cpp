#include "document/puzzle_document.hpp"

#include <string>

#include "save/atomic_file.hpp"
#include "save/utf8_path.hpp"

namespace sopa {

void save_word_search_to_word(const Grid& grid, const std::vector<std::u32string>& words,
                              std::u32string_view title, const DesktopServices& desktop) {
    const std::string package = build_puzzle_document(grid, words, title);
    try {
        replace_file_atomically(path_from_utf8(doc_name), package);
        desktop.show_message(std::string(success_message));
        desktop.open_file(path_from_utf8(doc_name));
    } catch (const PermissionDenied&) {
        desktop.show_message(std::string(permission_message));
    } catch (const SaveFailed& failure) {
        desktop.show_message(save_failed_message(failure.what()));
    }
}

}  // namespace sopa
