#include "document/atomic_file.hpp"

// Every platform-specific line of saving lives in this file.

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
// Keeps windows.h from defining min and max as macros over std::min and std::max.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sopa {

namespace fs = std::filesystem;

std::filesystem::path path_from_utf8(std::string_view utf8) {
    return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8_of_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

namespace {

using Native = fs::path::string_type;

// How many random names a save tries before it gives up: each one is taken
// only by a save that drew the same six characters an instant before.
constexpr int name_attempts = 100;
constexpr std::size_t suffix_length = 6;

// A C library error: refused access is the permission failure, anything
// else a failed save, each with the system's reason. The reason comes from
// the error category rather than strerror, which MSVC's and MinGW's C
// libraries mark as unsafe.
[[noreturn]] void fail_errno(int error) {
    const std::string reason = std::generic_category().message(error);
    if (error == EACCES || error == EPERM) {
        throw permission_denied(reason);
    }
    throw save_failed(reason);
}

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

// A fresh temporary name in `folder`: the prefix and six random letters or
// digits. The caller creates it exclusively and draws again when it exists.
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

#ifdef _WIN32

namespace {

std::string utf8_of(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    }
    return out;
}

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message =
        length > 0 ? utf8_of(buffer, static_cast<int>(length)) : "error " + std::to_string(code);
    LocalFree(buffer);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}

// Access denied, and the sharing and lock violations that saving over a
// document that Word holds open gives, are the permission failure.
[[noreturn]] void fail_windows(DWORD code) {
    if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
        code == ERROR_LOCK_VIOLATION) {
        throw permission_denied(system_message(code));
    }
    throw save_failed(system_message(code));
}

// The new content until it replaces the target: deleted unless the rename
// has taken it.
struct PendingFile {
    fs::path path;
    int fd = -1;
    bool kept = false;
    ~PendingFile() {
        if (fd >= 0) {
            _close(fd);
        }
        if (!kept && !path.empty()) {
            DeleteFileW(path.c_str());
        }
    }
};

// Runs `attempt` (which returns ERROR_SUCCESS or the error) again while it is
// refused for a quarter of a second at most. Another instance of this program
// that saves the same document at the same moment holds it open for an
// instant (its check below, its rename), and Windows refuses a rename over an
// open file, or opening a file being replaced, as access denied or a sharing
// violation; such refusals pass within milliseconds, a document that Word
// holds open does not.
template <typename Attempt>
DWORD retrying_refusals(const Attempt& attempt) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const DWORD code = attempt();
        if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) ||
            GetTickCount64() - start > 250) {
            return code;
        }
        Sleep(1);
    }
}

// Refuses the saves that overwriting the target in place would refuse; the
// rename alone would go through more of them.
void check_target(const fs::path& target) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) {
            return;  // a new document
        }
        fail_windows(code);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // Opening a folder for writing is refused as access denied, which
        // would tell the user to close a file that is not open.
        fail_errno(EISDIR);
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        // By the attribute itself, whoever saves: the rename is let through
        // where the process may (Wine run as root).
        throw permission_denied(system_message(ERROR_ACCESS_DENIED));
    }
    // A document that another program holds open, as Word does, shares
    // writing with nobody.
    const DWORD code = retrying_refusals([&]() -> DWORD {
        const HANDLE existing = CreateFileW(target.c_str(), GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (existing == INVALID_HANDLE_VALUE) {
            return GetLastError();
        }
        CloseHandle(existing);
        return ERROR_SUCCESS;
    });
    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) {
        fail_windows(code);
    }
}

// Creates a temporary file of this program's beside the target, shared with
// nobody while it is written, as a C library file descriptor. Hidden, as the
// leading dot hides it on Linux, so that one that a killed save leaves does
// not show in the user's folder.
void create_temporary(const fs::path& folder, const Native& prefix, PendingFile& pending) {
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        const fs::path path = temporary_path(folder, prefix);
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
                continue;
            }
            fail_windows(code);
        }
        pending.path = path;
        pending.fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        if (pending.fd < 0) {
            const int error = errno;
            CloseHandle(handle);
            fail_errno(error);
        }
        return;
    }
    fail_windows(ERROR_FILE_EXISTS);
}

}  // namespace

std::ptrdiff_t system_write(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned int>(std::min<std::size_t>(size, 1u << 30)));
}

void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             const WriteFunction& write, TemporaryFile /*temporary*/) {
    // Windows has no unnamed files: the temporary file is always named.
    check_target(target);
    const fs::path folder = folder_of(target);
    const Native prefix = temporary_prefix(target);
    PendingFile pending;
    create_temporary(folder, prefix, pending);
    write_all(pending.fd, bytes, write);
    if (_commit(pending.fd) != 0) {
        fail_errno(errno);
    }
    // The rename carries the attributes over: the document must not be hidden.
    FILE_BASIC_INFO shown{};  // times of zero are left as they are
    shown.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(pending.fd)),
                                    FileBasicInfo, &shown, sizeof shown)) {
        fail_windows(GetLastError());
    }
    const int fd = pending.fd;
    pending.fd = -1;
    if (_close(fd) != 0) {
        fail_errno(errno);
    }
    const DWORD moved = retrying_refusals([&]() -> DWORD {
        return MoveFileExW(pending.path.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? ERROR_SUCCESS
                   : GetLastError();
    });
    if (moved != ERROR_SUCCESS) {
        fail_windows(moved);
    }
    pending.kept = true;
    remove_stale_temporaries(folder, prefix);
}

#else

namespace {

// The new content until it replaces the target: an open file, with a name or
// still without one. Closed, and its name removed, unless the rename has
// taken it; an unnamed file vanishes with its descriptor.
struct PendingFile {
    fs::path path;  // empty while the file has no name
    int fd = -1;
    bool kept = false;
    ~PendingFile() {
        if (fd >= 0) {
            ::close(fd);
        }
        if (!kept && !path.empty()) {
            ::unlink(path.c_str());
        }
    }
};

// The mode a newly created file gets: read and write for all, less the umask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// The directory's entry is flushed too, so that the rename itself survives a
// power cut. The document is in place already, so a failure here is no
// failed save.
void sync_directory(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void write_and_flush(int fd, std::string_view bytes, const WriteFunction& write, mode_t mode) {
    write_all(fd, bytes, write);
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        fail_errno(errno);
    }
}

// Whether opening an unnamed file failed because this kernel or file system
// has none (EOPNOTSUPP; EISDIR from kernels older than them), rather than for
// a reason that a named file would meet too.
bool unnamed_files_refused(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Gives the unnamed file `fd` the name `path`: directly where this process
// may (root), else through /proc. Returns 0 or the error.
int link_unnamed(int fd, const fs::path& path) {
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
        return 0;
    }
    if (errno != ENOENT && errno != EPERM) {
        return errno;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    return errno;
}

// Writes `bytes` into an unnamed file in `folder` and names it, into
// `pending`. Leaves `pending` without a name where no unnamed file can be
// made or named, for a named one to be written instead.
void write_unnamed(const fs::path& folder, const Native& prefix, std::string_view bytes,
                   const WriteFunction& write, mode_t mode, PendingFile& pending) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (unnamed_files_refused(errno)) {
            return;
        }
        fail_errno(errno);
    }
    pending.fd = fd;
    write_and_flush(fd, bytes, write, mode);
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        const fs::path path = temporary_path(folder, prefix);
        const int error = link_unnamed(fd, path);
        if (error == 0) {
            pending.path = path;
            return;
        }
        if (error == ENOENT) {
            // No /proc, so nothing may name the file.
            ::close(fd);
            pending.fd = -1;
            return;
        }
        if (error != EEXIST) {
            fail_errno(error);
        }
    }
    fail_errno(EEXIST);
}

// Writes `bytes` into a new named temporary file in `folder`, into `pending`.
void write_named(const fs::path& folder, const Native& prefix, std::string_view bytes,
                 const WriteFunction& write, mode_t mode, PendingFile& pending) {
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        const fs::path path = temporary_path(folder, prefix);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            pending.path = path;
            pending.fd = fd;
            write_and_flush(fd, bytes, write, mode);
            return;
        }
        if (errno != EEXIST) {
            fail_errno(errno);
        }
    }
    fail_errno(EEXIST);
}

}  // namespace

std::ptrdiff_t system_write(int fd, const char* data, std::size_t size) {
    return ::write(fd, data, size);
}

void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             const WriteFunction& write, TemporaryFile temporary) {
    mode_t mode = 0;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        // The rename only needs the directory to be writable; opening the
        // target for writing (without truncating it) first refuses the saves
        // that overwriting it in place would, such as a read-only or
        // immutable document.
        const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            fail_errno(errno);
        }
        ::close(fd);
        mode = existing.st_mode & 07777;
    } else if (errno == ENOENT) {
        mode = new_file_mode();
    } else {
        fail_errno(errno);
    }

    const fs::path folder = folder_of(target);
    const Native prefix = temporary_prefix(target);
    PendingFile pending;
    if (temporary == TemporaryFile::unnamed_where_possible) {
        write_unnamed(folder, prefix, bytes, write, mode, pending);
    }
    if (pending.path.empty()) {
        write_named(folder, prefix, bytes, write, mode, pending);
    }
    const int fd = pending.fd;
    pending.fd = -1;
    if (::close(fd) != 0) {
        fail_errno(errno);
    }
    if (::rename(pending.path.c_str(), target.c_str()) != 0) {
        fail_errno(errno);
    }
    pending.kept = true;
    sync_directory(folder);
    remove_stale_temporaries(folder, prefix);
}

#endif

}  // namespace sopa
