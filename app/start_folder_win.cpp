#include <windows.h>
// The shell's headers build on windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <system_error>

#include "app/start_folder_p.hpp"
#include "windows/windows_handle.hpp"

namespace sopa::detail {

namespace {

// The folder as the file system stores it (its long name, its letters' case,
// through any junction), so that the program's folder compares equal to a
// working folder spelled another way; the path as given when it cannot be
// opened.
std::filesystem::path stored_spelling(const std::filesystem::path& folder) {
    const UniqueHandle handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                          nullptr));
    if (!handle) {
        return folder;
    }
    std::wstring text(MAX_PATH, L'\0');
    const auto final_path = [&] {
        return GetFinalPathNameByHandleW(handle.get(), text.data(), static_cast<DWORD>(text.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    };
    DWORD length = final_path();
    if (length >= text.size()) {
        text.resize(length + 1);
        length = final_path();
    }
    if (length == 0 || length >= text.size()) {
        return folder;
    }
    text.resize(length);
    // The answer carries the \\?\ prefix of long paths, which the working
    // folder never has.
    if (text.starts_with(LR"(\\?\UNC\)")) {
        text.replace(0, 8, LR"(\\)");
    } else if (text.starts_with(LR"(\\?\)")) {
        text.erase(0, 4);
    }
    return text;
}

std::filesystem::path program_folder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

// Documents where Windows keeps them now: the known folder follows a move into
// OneDrive and a redirection by the administrator.
std::optional<std::filesystem::path> documents_folder() {
    PWSTR text = nullptr;
    const HRESULT result =
        SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &text);
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(result) && text != nullptr) {
        folder = std::filesystem::path(text);
    }
    CoTaskMemFree(text);
    return folder;
}

}  // namespace

StartFolders system_start_folders() {
    std::error_code ignored;
    return {stored_spelling(std::filesystem::current_path(ignored)),
            stored_spelling(program_folder()), documents_folder()};
}

}  // namespace sopa::detail
