#include <windows.h>

#include "app/library_search.hpp"

namespace sopa {

// Windows 10 and 11 always have the call (Windows 8 brought it). A module
// loaded by a full path, as Qt loads its plugins, still finds the DLLs it
// imports in the program's folder.
void restrict_library_search() {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

}  // namespace sopa
