#pragma once

// The per-system half of start_folder.cpp: start_folder_win.cpp on Windows,
// start_folder_unix.cpp elsewhere.

#include "app/start_folder.hpp"

namespace sopa::detail {

/// The start folders as this system reports them, each spelled as the file
/// system stores it where the system can say so.
StartFolders system_start_folders();

}  // namespace sopa::detail
