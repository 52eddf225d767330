#include "app/start_folder.hpp"

#include <algorithm>
#include <system_error>

#include "app/start_folder_p.hpp"

namespace sopa {

namespace {

// Letters of the ASCII range compare without case; Windows folds other letters
// too, which the Windows half covers by asking the file system for the stored
// spelling of both folders before they are compared.
wchar_t fold_case(wchar_t c) {
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

std::wstring comparable(const std::filesystem::path& path) {
    std::wstring text = path.lexically_normal().generic_wstring();
    while (text.size() > 1 && text.back() == L'/' && text[text.size() - 2] != L':') {
        text.pop_back();
    }
    std::transform(text.begin(), text.end(), text.begin(), fold_case);
    return text;
}

}  // namespace

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
    return !a.empty() && !b.empty() && comparable(a) == comparable(b);
}

std::optional<std::filesystem::path> folder_to_enter(const StartFolders& folders) {
    if (!folders.documents || folders.documents->empty() ||
        !same_folder(folders.working, folders.program_folder)) {
        return std::nullopt;
    }
    return folders.documents;
}

StartFolders current_start_folders() {
    return detail::system_start_folders();
}

void enter_start_folder(const StartFolders& folders) {
    if (const auto folder = folder_to_enter(folders)) {
        // A Documents that cannot be entered leaves the program where it was
        // started; its save then succeeds or is reported there.
        std::error_code ignored;
        std::filesystem::current_path(*folder, ignored);
    }
}

void enter_start_folder() {
    enter_start_folder(current_start_folders());
}

}  // namespace sopa
