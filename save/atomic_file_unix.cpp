// The save's steps on Linux: the new content goes into a file without a name
// (O_TMPFILE), which is named through /proc/self/fd only once it is complete,
// so that a save killed while writing leaves nothing; a named file where the
// file system or the kernel has no unnamed ones.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "save/atomic_file_p.hpp"

namespace sopa {

namespace fs = std::filesystem;

std::ptrdiff_t system_write(int fd, const char* data, std::size_t size) {
    return ::write(fd, data, size);
}

namespace detail {

namespace {

// The mode a new file is created with: a new document's is the kernel's to
// narrow, by the umask or by the folder's default ACL, as every editor's new
// file is; a replacement is the owner's alone until it is sealed.
mode_t creation_mode(const Carried& carried) {
    return carried.mode ? 0600 : 0666;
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

// Creates a named temporary file of `mode` in `folder` into `pending`.
void open_named(const fs::path& folder, const Native& prefix, mode_t mode, PendingFile& pending) {
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        const fs::path path = temporary_path(folder, prefix);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            pending.path = path;
            pending.fd = fd;
            return;
        }
        if (errno != EEXIST) {
            fail_errno(errno);
        }
    }
    fail_errno(EEXIST);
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

}  // namespace

PendingFile::~PendingFile() {
    // An unnamed file vanishes with its descriptor.
    if (fd >= 0) {
        ::close(fd);
    }
    if (!kept && !path.empty()) {
        ::unlink(path.c_str());
    }
}

Carried check_target(const fs::path& target) {
    struct stat existing {};
    if (::stat(target.c_str(), &existing) != 0) {
        if (errno != ENOENT) {
            fail_errno(errno);
        }
        return Carried{};
    }
    // The rename only needs the directory to be writable; opening the target
    // for writing (without truncating it) refuses the saves that overwriting
    // it in place would, such as a read-only or immutable document.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fail_errno(errno);
    }
    ::close(fd);
    // The permission bits alone: a setuid or setgid program that a symlink
    // at the document's name points to must not make the document one.
    return Carried{.mode = existing.st_mode & 0777u};
}

void open_pending(const fs::path& folder, const Native& prefix, TemporaryFile kind,
                  const Carried& carried, PendingFile& pending) {
    const mode_t mode = creation_mode(carried);
    if (kind == TemporaryFile::unnamed_where_possible) {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0) {
            pending.fd = fd;
            return;
        }
        if (!unnamed_files_refused(errno)) {
            fail_errno(errno);
        }
    }
    open_named(folder, prefix, mode, pending);
}

bool seal_pending(PendingFile& pending, const fs::path& folder, const Native& prefix,
                  const Carried& carried) {
    // A new document keeps the mode and the ACL it was created with: setting
    // its mode again would narrow a default ACL's mask to the umask's bits.
    if (carried.mode && ::fchmod(pending.fd, static_cast<mode_t>(*carried.mode)) != 0) {
        fail_errno(errno);
    }
    if (::fsync(pending.fd) != 0) {
        fail_errno(errno);
    }
    for (int attempt = 0; pending.path.empty() && attempt < name_attempts; ++attempt) {
        const fs::path path = temporary_path(folder, prefix);
        const int error = link_unnamed(pending.fd, path);
        if (error == 0) {
            pending.path = path;
        } else if (error == ENOENT) {
            // No /proc, so nothing may name the file.
            ::close(pending.fd);
            pending.fd = -1;
            return false;
        } else if (error != EEXIST) {
            fail_errno(error);
        }
    }
    if (pending.path.empty()) {
        fail_errno(EEXIST);
    }
    return true;
}

void move_into_place(PendingFile& pending, const fs::path& target, const fs::path& folder) {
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
}

}  // namespace detail

}  // namespace sopa
