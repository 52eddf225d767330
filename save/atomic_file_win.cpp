// The save's steps on Windows: a named temporary file, hidden and marked for
// deletion while it is open, so that a killed save leaves nothing where the
// file system allows it; the mark is taken off at the moment the open file is
// renamed over the document, by its handle.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "save/atomic_file_p.hpp"
#include "windows/windows_handle.hpp"

namespace sopa {

namespace fs = std::filesystem;

std::ptrdiff_t system_write(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned int>(std::min<std::size_t>(size, 1u << 30)));
}

namespace detail {

namespace {

// The attributes that a replaced document hands on. Read-only never reaches
// here (such a document is refused), and the others describe the file's
// storage, which the file system sets itself.
constexpr DWORD carried_attributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_SYSTEM;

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
        throw PermissionDenied(system_message(code));
    }
    throw SaveFailed(system_message(code));
}

// Runs `attempt` (which returns ERROR_SUCCESS or the error) again while it is
// refused for a second at most. Another instance of this program that saves
// the same document at the same moment holds it open for an instant (its
// check of the target, its rename), and Windows refuses a rename over an open
// file, or opening a file being replaced, as access denied or a sharing
// violation; such refusals pass within milliseconds, a document that Word
// holds open does not. A second, not less: on a busy PC the other instance
// can lose the processor while it holds the file (seen under load as a
// refusal that outlasted a quarter of a second), and a second is still no
// wait for a user who left the document open in Word.
template <typename Attempt>
DWORD retrying_refusals(const Attempt& attempt) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const DWORD code = attempt();
        if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) ||
            GetTickCount64() - start > 1000) {
            return code;
        }
        Sleep(1);
    }
}

HANDLE handle_of(const PendingFile& pending) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(pending.fd));
}

// Marks the open file `handle` to be deleted when its last handle closes, or
// takes the mark off again. Whether the file system took it is not checked:
// where it did not, the sweep of stale temporary files removes what a killed
// save left.
void mark_for_deletion(HANDLE handle, bool delete_on_close) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = delete_on_close ? TRUE : FALSE;
    SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// The request that renames an open file to `target`, replacing it: made
// before the file loses its mark, so that the instant without one is short.
std::vector<std::byte> rename_request(const fs::path& target) {
    const std::wstring name = fs::absolute(target).native();
    std::vector<std::byte> request(offsetof(FILE_RENAME_INFO, FileName) +
                                   (name.size() + 1) * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(request.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), rename->FileName);
    return request;
}

}  // namespace

PendingFile::~PendingFile() {
    // Closing the file deletes it while it is marked; the name is removed as
    // well for a file system that took no mark, or a save that failed after
    // the mark was taken off.
    if (fd >= 0) {
        _close(fd);
    }
    if (!kept && !path.empty()) {
        DeleteFileW(path.c_str());
    }
}

Carried check_target(const fs::path& target) {
    WIN32_FILE_ATTRIBUTE_DATA existing{};
    if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &existing)) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) {
            return Carried{.attributes = FILE_ATTRIBUTE_NORMAL};  // a new document
        }
        fail_windows(code);
    }
    if ((existing.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // Opening a folder for writing is refused as access denied, which
        // would tell the user to close a file that is not open.
        fail_errno(EISDIR);
    }
    if ((existing.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        // By the attribute itself, whoever saves: the rename is let through
        // where the process may (Wine run as root).
        throw PermissionDenied(system_message(ERROR_ACCESS_DENIED));
    }
    // A document that another program holds open, as Word does, shares
    // writing with nobody.
    const DWORD code = retrying_refusals([&]() -> DWORD {
        const UniqueHandle opened(CreateFileW(
            target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return opened ? ERROR_SUCCESS : GetLastError();
    });
    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) {
        fail_windows(code);
    }
    const DWORD attributes = existing.dwFileAttributes & carried_attributes;
    ULARGE_INTEGER created;
    created.LowPart = existing.ftCreationTime.dwLowDateTime;
    created.HighPart = existing.ftCreationTime.dwHighDateTime;
    return Carried{.attributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL,
                   .creation_time = static_cast<std::int64_t>(created.QuadPart)};
}

// Windows has no unnamed files: every kind is a named one. Hidden, as the
// leading dot hides it on Linux, so that one that a killed save leaves does
// not show in the user's folder.
void open_pending(const fs::path& folder, const Native& prefix, TemporaryFile /*kind*/,
                  const Carried& /*carried*/, PendingFile& pending) {
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        const fs::path path = temporary_path(folder, prefix);
        UniqueHandle handle(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (!handle) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
                continue;
            }
            fail_windows(code);
        }
        pending.path = path;
        mark_for_deletion(handle.get(), true);
        pending.fd =
            _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_WRONLY | _O_BINARY);
        if (pending.fd < 0) {
            fail_errno(errno);
        }
        handle.release();  // the descriptor owns it now
        return;
    }
    fail_windows(ERROR_FILE_EXISTS);
}

bool seal_pending(PendingFile& pending, const fs::path& /*folder*/, const Native& /*prefix*/,
                  const Carried& carried) {
    if (_commit(pending.fd) != 0) {
        fail_errno(errno);
    }
    // The rename carries the temporary file's attributes and times over: the
    // document must not stay hidden, and a replaced one keeps its own.
    FILE_BASIC_INFO basic{};  // times of zero are left as they are
    basic.CreationTime.QuadPart = carried.creation_time;
    basic.FileAttributes = carried.attributes;
    if (!SetFileInformationByHandle(handle_of(pending), FileBasicInfo, &basic, sizeof basic)) {
        fail_windows(GetLastError());
    }
    return true;
}

void move_into_place(PendingFile& pending, const fs::path& target, const fs::path& /*folder*/) {
    const HANDLE handle = handle_of(pending);
    std::vector<std::byte> request = rename_request(target);
    mark_for_deletion(handle, false);
    const DWORD moved = retrying_refusals([&]() -> DWORD {
        return SetFileInformationByHandle(handle, FileRenameInfo, request.data(),
                                          static_cast<DWORD>(request.size()))
                   ? ERROR_SUCCESS
                   : GetLastError();
    });
    if (moved != ERROR_SUCCESS) {
        fail_windows(moved);
    }
    pending.kept = true;
    // Flushed once more so that the rename reaches the disk as well, as
    // MOVEFILE_WRITE_THROUGH does for a rename by name. The document is in
    // place already, so a failure from here on is no failed save.
    FlushFileBuffers(handle);
    _close(std::exchange(pending.fd, -1));
}

}  // namespace detail

}  // namespace sopa
