#pragma once

#include <filesystem>
#include <optional>

namespace sopa {

/// The folders that decide where the program works: the working folder it was
/// started in, the folder that holds its own executable, and the user's
/// Documents as the system knows them at start (none where there is no such
/// folder, or on systems that keep the folder the program is started in).
struct StartFolders {
    std::filesystem::path working;
    std::filesystem::path program_folder;
    std::optional<std::filesystem::path> documents;
};

/// The folder to change into at start: Documents when the program was started
/// in its own folder, as Explorer starts it; nothing (stay) when it was started
/// anywhere else or there is no Documents.
std::optional<std::filesystem::path> folder_to_enter(const StartFolders& folders);

/// Whether two paths name the same folder as Windows spells folders: the same
/// after lexical normalisation and without a trailing separator, letters
/// compared without regard to case.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

/// The start folders of this run as the system knows them now.
StartFolders current_start_folders();

/// Changes the working folder to folder_to_enter(folders); stays where it is
/// when that is nothing or cannot be entered, and the document is then saved
/// (or its failure reported) where the program was started.
void enter_start_folder(const StartFolders& folders);

/// Called first thing in main, before the window is built:
/// enter_start_folder(current_start_folders()).
void enter_start_folder();

}  // namespace sopa
