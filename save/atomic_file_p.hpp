#pragma once

// Private to the save: the pending file and the steps of
// replace_file_atomically that differ by system, declared once here and
// implemented by atomic_file_unix.cpp and atomic_file_win.cpp. The outline
// that calls them, and the helpers that both share, are in atomic_file.cpp.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "save/atomic_file.hpp"

namespace sopa::detail {

/// A file name in the system's own characters (UTF-16 on Windows).
using Native = std::filesystem::path::string_type;

/// How many random names a save tries before it gives up: each one is taken
/// only by a save that drew the same six characters an instant before.
inline constexpr int name_attempts = 100;

/// What the replaced target hands on to its replacement; for a new target,
/// what a new file gets.
struct Carried {
    std::optional<std::uint32_t> mode = std::nullopt;  // Linux: the permission bits; none when new
    std::uint32_t attributes = 0;                      // Windows: the file attributes
    std::int64_t creation_time = 0;  // Windows: in 100 ns since 1601; 0 for a new target
};

/// The new content until it replaces the target: an open file beside it,
/// with a name or (Linux) still without one. On destruction it is closed and
/// removed, unless it has been renamed into place.
struct PendingFile {
    std::filesystem::path path;  // empty while the file has no name
    int fd = -1;                 // a C library descriptor; on Windows over the file's handle
    bool kept = false;           // renamed into place

    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();
};

// --- shared, in atomic_file.cpp ----------------------------------------------

/// Throws the failure for the C library error `error`: refused access is
/// PermissionDenied, anything else SaveFailed, each with the system's reason.
[[noreturn]] void fail_errno(int error);

/// A fresh temporary name in `folder`: `prefix` and six random letters or
/// digits. The caller creates it exclusively and draws again when it exists.
std::filesystem::path temporary_path(const std::filesystem::path& folder, const Native& prefix);

// --- each system's, in atomic_file_unix.cpp and atomic_file_win.cpp ---------

/// Refuses the saves that overwriting `target` in place would refuse (the
/// rename alone would let more of them through) and returns what the
/// replacement is to carry.
Carried check_target(const std::filesystem::path& target);

/// Creates the temporary file in `folder` into the empty `pending`: of `kind`,
/// named from `prefix` when it has a name, and while written open to no one
/// whom the document it becomes (with what `carried` gives it) shuts out.
void open_pending(const std::filesystem::path& folder, const Native& prefix, TemporaryFile kind,
                  const Carried& carried, PendingFile& pending);

/// Once the content is written: flushes it to the disk, gives the file what
/// it carries and, where it has none yet, a name. Returns false, leaving
/// `pending` closed, when an unnamed file cannot be named here; the caller
/// then writes a named one.
bool seal_pending(PendingFile& pending, const std::filesystem::path& folder, const Native& prefix,
                  const Carried& carried);

/// Renames the sealed `pending` over `target` in `folder`, makes the rename
/// last, and marks `pending` kept.
void move_into_place(PendingFile& pending, const std::filesystem::path& target,
                     const std::filesystem::path& folder);

}  // namespace sopa::detail
