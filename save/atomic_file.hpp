#pragma once

// Replacing a file as a whole: the new content goes to a temporary file beside
// the target, is flushed to the disk and then renamed over the target, so the
// target always holds either its previous content or the complete new one.
// Written for Linux (atomic_file_unix.cpp) and Windows (atomic_file_win.cpp);
// the steps they share are in atomic_file.cpp.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sopa {

/// Saving was refused access: the document or its folder is not writable, the
/// document is read-only, or (on Windows) another program holds it open.
class PermissionDenied : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// A failure to save other than refused access (a full disk, say); what()
/// is the system's reason.
class SaveFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Writes up to `size` bytes from `data` to the open file `fd`, as POSIX
/// write() does: returns how many it wrote, or -1 with errno set. Tests put a
/// failing or crashing writer in place of the system's.
using WriteFunction = std::function<std::ptrdiff_t(int fd, const char* data, std::size_t size)>;

/// The system's write(), the default for replace_file_atomically.
std::ptrdiff_t system_write(int fd, const char* data, std::size_t size);

/// Where the new content is written before it replaces the target.
enum class TemporaryFile {
    /// Linux: a file with no name in the target's folder (O_TMPFILE), named
    /// only once it is complete, so that a save killed while writing leaves
    /// nothing; a named one where the file system refuses that. Windows has no
    /// unnamed files: there it is the named kind.
    unnamed_where_possible,
    /// Always a named temporary file beside the target. On Windows it is
    /// marked for deletion while it is open, until the moment it is renamed,
    /// so that a killed save leaves nothing there either where the file system
    /// allows it.
    named,
};

/// The temporary files are named "." + the target's name + ".sopa-tmp-" and
/// six ASCII letters or digits. How old one must be before a save removes it
/// as a leftover. A save in progress touches its temporary file with every
/// write and renames it within seconds of the last one, even on a slow stick
/// or network share; an hour also covers a file server whose clock is behind.
inline constexpr std::chrono::hours stale_temporary_age{1};

/// Replaces `target` with a file holding exactly `bytes`, atomically: no
/// failure leaves `target` truncated or mixed, nor a temporary file behind.
/// `write` is called repeatedly with consecutive pieces of `bytes`.
///
/// A new file gets the rights that any new file gets there: on Linux the
/// umask's mode, or the folder's default ACL. A replaced one keeps, on Linux,
/// its permission bits, without setuid, setgid or sticky, also those of the
/// file that a symlink at its name points to (its owner and group become the
/// saver's); on Windows its attributes (hidden, say) and its creation time,
/// while its rights become those that the folder gives a new file, as a new
/// document's are.
///
/// Once the target is replaced, temporary files of this program for the same
/// target that are older than stale_temporary_age (left by killed saves) are
/// removed; nothing else in the folder is touched.
///
/// Throws PermissionDenied when access is refused (the target or its
/// directory is not writable, the target is read-only or immutable, or, on
/// Windows, another program holds it open) and SaveFailed with the system's
/// reason for any other failure (a full disk, a folder where the target
/// should be). On Windows a refusal that lasts an instant, as another
/// instance's save of the same document causes, is waited out for a second
/// at most.
void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             const WriteFunction& write = system_write,
                             TemporaryFile temporary = TemporaryFile::unnamed_where_possible);

}  // namespace sopa
