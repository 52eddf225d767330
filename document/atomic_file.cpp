#include "document/atomic_file.hpp"

// Every platform-specific line of saving lives in this file.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "document/puzzle_document.hpp"
#include "generation/failures.hpp"

#ifdef _WIN32
// Keeps windows.h from defining min and max as macros over std::min and std::max.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sopa {

namespace {

// A C library error: refused access is the permission failure, anything
// else a failed save, each with the system's reason.
[[noreturn]] void fail_errno(int error) {
    const std::string reason = std::strerror(error);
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

// Deletes the temporary file unless the rename has taken it.
struct TemporaryFile {
    std::wstring path;
    int fd = -1;
    bool kept = false;
    ~TemporaryFile() {
        if (fd >= 0) {
            _close(fd);
        }
        if (!kept) {
            DeleteFileW(path.c_str());
        }
    }
};

}  // namespace

std::ptrdiff_t system_write(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned int>(std::min<std::size_t>(size, 1u << 30)));
}

void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             const WriteFunction& write) {
    // The rename would replace a read-only file or one that another program
    // holds open; opening it for writing first refuses the same saves that
    // overwriting it in place would.
    const HANDLE existing = CreateFileW(target.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND) {
            fail_windows(code);
        }
    } else {
        CloseHandle(existing);
    }

    const std::filesystem::path directory =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(L".");
    wchar_t name[MAX_PATH];
    if (GetTempFileNameW(directory.c_str(), L"sop", 0, name) == 0) {
        fail_windows(GetLastError());
    }
    TemporaryFile temporary{name};
    temporary.fd = _wopen(name, _O_WRONLY | _O_BINARY | _O_TRUNC);
    if (temporary.fd < 0) {
        fail_errno(errno);
    }
    write_all(temporary.fd, bytes, write);
    if (_commit(temporary.fd) != 0) {
        fail_errno(errno);
    }
    const int fd = temporary.fd;
    temporary.fd = -1;
    if (_close(fd) != 0) {
        fail_errno(errno);
    }
    if (!MoveFileExW(name, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        fail_windows(GetLastError());
    }
    temporary.kept = true;
}

#else

namespace {

// Removes the temporary file unless the rename has taken it.
struct TemporaryFile {
    std::string path;
    int fd = -1;
    bool kept = false;
    ~TemporaryFile() {
        if (fd >= 0) {
            ::close(fd);
        }
        if (!kept) {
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
void sync_directory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Removes the temporary files (`prefix` and mkstemp's six characters) that
// saves killed before their rename left behind. Once a save has gone through
// they are leftovers only; failing to remove one is no failed save.
void remove_leftovers(const std::filesystem::path& directory, const std::string& prefix) {
    std::error_code error;
    std::filesystem::directory_iterator entry(directory, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) {
            std::error_code ignored;
            std::filesystem::remove(entry->path(), ignored);
        }
    }
}

}  // namespace

std::ptrdiff_t system_write(int fd, const char* data, std::size_t size) {
    return ::write(fd, data, size);
}

void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             const WriteFunction& write) {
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

    const std::filesystem::path directory =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // A hidden name beside the target; appended piece by piece because g++ 12
    // warns falsely (-Wrestrict) on the chained concatenation.
    std::string prefix = ".";
    prefix += target.filename().string();
    prefix += ".";
    std::string pattern = (directory / (prefix + "XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        fail_errno(errno);
    }
    TemporaryFile temporary{pattern, fd};
    write_all(temporary.fd, bytes, write);
    if (::fchmod(temporary.fd, mode) != 0 || ::fsync(temporary.fd) != 0) {
        fail_errno(errno);
    }
    temporary.fd = -1;
    if (::close(fd) != 0) {
        fail_errno(errno);
    }
    if (::rename(temporary.path.c_str(), target.c_str()) != 0) {
        fail_errno(errno);
    }
    temporary.kept = true;
    sync_directory(directory);
    remove_leftovers(directory, prefix);
}

#endif

}  // namespace sopa
