#pragma once

// Where the program's DLLs are looked for. Nothing is shared between the
// systems here, so there is no shared half nor private header: the public
// declaration and one file per system, library_search_unix.cpp and
// library_search_win.cpp.

namespace sopa {

/// Called first thing in main, before the working folder changes: on Windows
/// a DLL loaded by its bare name is then looked for in the program's own
/// folder and in Windows' System32 only, never in the working folder (the
/// user's Documents, where anyone who may write there can drop one) nor on
/// PATH. Elsewhere it does nothing.
void restrict_library_search();

}  // namespace sopa
