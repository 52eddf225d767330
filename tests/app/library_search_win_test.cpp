// Where the program's DLLs are looked for once it has restricted the search
// (Windows only: elsewhere the call does nothing).

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "app/library_search.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

// The folder a loaded module came from; this test program's with none.
fs::path module_folder(HMODULE module) {
    std::wstring name(32768, L'\0');
    name.resize(GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size())));
    return fs::path(name).parent_path();
}

fs::path own_folder() {
    return module_folder(nullptr);
}

// A DLL dropped into the working folder (Documents, once the program is
// there) is loaded by its bare name until the search is restricted, and no
// longer after; the program's own folder and System32 are still searched.
// The DLL is sopa_probe.dll, built beside this test program.
TEST(LibrarySearch, LeavesOutTheWorkingFolderAndKeepsTheProgramsFolderAndSystem32) {
    sopa::testing::ScratchDir documents;
    fs::copy_file(own_folder() / "sopa_probe.dll", "sopa_dropped.dll");
    HMODULE dropped = LoadLibraryW(L"sopa_dropped.dll");
    ASSERT_NE(dropped, nullptr) << "the dropped DLL does not load even before: nothing to show";
    EXPECT_TRUE(fs::equivalent(module_folder(dropped), documents.path()));
    FreeLibrary(dropped);
    ASSERT_EQ(GetModuleHandleW(L"sopa_dropped.dll"), nullptr);

    sopa::restrict_library_search();
    EXPECT_EQ(LoadLibraryW(L"sopa_dropped.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    HMODULE own = LoadLibraryW(L"sopa_probe.dll");
    ASSERT_NE(own, nullptr) << "the program's own folder is no longer searched";
    EXPECT_TRUE(fs::equivalent(module_folder(own), own_folder()));
    // A system DLL that this program does not import.
    EXPECT_NE(LoadLibraryW(L"version.dll"), nullptr) << "System32 is no longer searched";
}

}  // namespace
