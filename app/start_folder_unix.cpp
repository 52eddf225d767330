#include <system_error>

#include "app/start_folder_p.hpp"

namespace sopa::detail {

// Desktops here start a program in the folder the user means (the home folder
// from the menu), so the program stays where it is started: no Documents.
StartFolders system_start_folders() {
    std::error_code ignored;
    return {std::filesystem::current_path(ignored), {}, std::nullopt};
}

}  // namespace sopa::detail
