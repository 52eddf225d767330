#pragma once

// Replacing a file as a whole: the new content goes to a temporary file beside
// the target, is flushed to the disk and then renamed over the target, so the
// target always holds either its previous content or the complete new one.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace sopa {

/// Writes up to `size` bytes from `data` to the open file `fd`, as POSIX
/// write() does: returns how many it wrote, or -1 with errno set. Tests put a
/// failing or crashing writer in place of the system's.
using WriteFunction = std::function<std::ptrdiff_t(int fd, const char* data, std::size_t size)>;

/// The system's write(), the default for replace_file_atomically.
std::ptrdiff_t system_write(int fd, const char* data, std::size_t size);

/// Replaces `target` with a file holding exactly `bytes`, atomically: no
/// failure or crash leaves `target` truncated or mixed, and no temporary file
/// is left behind. A new file gets the usual permissions, a replaced one keeps
/// its own. Throws permission_denied when access is refused (the target or its
/// directory is not writable, or, on Windows, another program holds the file
/// open) and save_failed with the system's reason for any other failure.
/// `write` is called repeatedly with consecutive pieces of `bytes`.
void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             const WriteFunction& write = system_write);

}  // namespace sopa
