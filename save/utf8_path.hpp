#pragma once

// Paths to and from UTF-8, the same on every system: a plain narrow string
// would go through the ANSI code page on Windows.

#include <filesystem>
#include <string>
#include <string_view>

namespace sopa {

/// `utf8` as a path, read as UTF-8 on every system.
inline std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

/// `path` as UTF-8 on every system.
inline std::string utf8_of_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace sopa
