#include "save/atomic_file.hpp"

// The outline of a save, the same on every system: check the target, write
// the new content into a pending file, seal it, rename it into place, sweep
// what killed saves left. Its platform steps are in atomic_file_unix.cpp and
// atomic_file_win.cpp, behind atomic_file_p.hpp.

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "save/atomic_file_p.hpp"

namespace sopa {

namespace fs = std::filesystem;

namespace {

// The random letters or digits that end a temporary name.
constexpr std::size_t suffix_length = 6;

}  // namespace

namespace detail {

// The reason comes from the error category rather than strerror, which
// MSVC's and MinGW's C libraries mark as unsafe.
void fail_errno(int error) {
    const std::string reason = std::generic_category().message(error);
    if (error == EACCES || error == EPERM) {
        throw PermissionDenied(reason);
    }
    throw SaveFailed(reason);
}

fs::path temporary_path(const fs::path& folder, const Native& prefix) {
    static constexpr std::string_view alphabet =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    Native name = prefix;
    for (std::size_t i = 0; i < suffix_length; ++i) {
        name += static_cast<fs::path::value_type>(alphabet[pick(device)]);
    }
    return folder / name;
}

}  // namespace detail

namespace {

using namespace detail;

// Hands all of `bytes` to `write`, piece by piece, through short writes and
// interruptions.
void write_all(int fd, std::string_view bytes, const WriteFunction& write) {
    constexpr std::size_t piece = std::size_t{1} << 16;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t size = std::min(piece, bytes.size() - done);
        errno = 0;
        const std::ptrdiff_t written = write(fd, bytes.data() + done, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail_errno(errno != 0 ? errno : EIO);
        }
        if (written == 0) {
            // A writer that makes no progress would loop for ever.
            fail_errno(EIO);
        }
        done += static_cast<std::size_t>(written);
    }
}

// The folder that holds `target`.
fs::path folder_of(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(u8".");
}

// The start of every temporary name for `target`: hidden on Linux, and
// marked as this program's so that no file of the user's is taken for one.
Native temporary_prefix(const fs::path& target) {
    return fs::path(u8".").native() + target.filename().native() +
           fs::path(u8".sopa-tmp-").native();
}

bool is_ascii_alphanumeric(fs::path::value_type c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_temporary_name(const Native& name, const Native& prefix) {
    return name.size() == prefix.size() + suffix_length && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       is_ascii_alphanumeric);
}

// Removes this program's temporary files for the same target that killed
// saves left behind: only regular files with exactly its names, and only
// once they are stale, so that a save in progress in another instance keeps
// its own. Once a save has gone through they are leftovers only; failing to
// remove one is no failed save.
void remove_stale_temporaries(const fs::path& folder, const Native& prefix) {
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        if (!is_temporary_name(entry->path().filename().native(), prefix)) {
            continue;
        }
        std::error_code failed;
        if (entry->symlink_status(failed).type() != fs::file_type::regular) {
            continue;
        }
        const auto written = entry->last_write_time(failed);
        if (!failed && now - written >= stale_temporary_age) {
            fs::remove(entry->path(), failed);
        }
    }
}

}  // namespace

void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             const WriteFunction& write, TemporaryFile temporary) {
    const Carried carried = check_target(target);
    const fs::path folder = folder_of(target);
    const Native prefix = temporary_prefix(target);
    std::optional<PendingFile> pending;
    for (TemporaryFile kind = temporary;; kind = TemporaryFile::named) {
        pending.emplace();
        open_pending(folder, prefix, kind, carried, *pending);
        write_all(pending->fd, bytes, write);
        if (seal_pending(*pending, folder, prefix, carried)) {
            break;
        }
        // An unnamed file that cannot be named here: the content goes into a
        // named one instead.
    }
    move_into_place(*pending, target, folder);
    remove_stale_temporaries(folder, prefix);
}

}  // namespace sopa
