// The save on Linux (atomic_file_unix.cpp): a read-only or immutable
// document, or a read-only folder, refused where permissions bind; the
// content written into a file without a name where the file system allows
// it; and the mode of a new and of a replaced document.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "save/atomic_file.hpp"
#include "support/save_checks.hpp"
#include "support/scratch_dir.hpp"

namespace sopa {
namespace {

namespace fs = std::filesystem;
using namespace testing;  // sopa::testing: the scratch folder and the save's checks

// Runs `body` where the permission bits bind: root ignores them, so as root
// it runs in a child that has given its privileges up (to nobody). Returns
// what `body` returned, or the failure that escaped it; nothing when this
// machine lets no process become nobody.
std::optional<std::string> where_permissions_bind(const std::function<std::string()>& body) {
    const auto guarded = [&]() -> std::string {
        try {
            return body();
        } catch (const std::exception& e) {
            return std::string("escaped: ") + e.what();
        }
    };
    if (::geteuid() != 0) {
        return guarded();
    }
    int channel[2];
    if (::pipe(channel) != 0) {
        throw std::runtime_error("pipe");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        const std::string result = guarded();
        const bool sent = ::write(channel[1], result.data(), result.size()) ==
                          static_cast<ssize_t>(result.size());
        ::_exit(sent ? 0 : 4);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        return std::nullopt;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return result;
}

TEST(SaveWordSearch, ReadOnlyDocumentOrFolderIsRefusedAndKept) {
    const auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const struct {
        const char* name;
        fs::perms document;
        fs::perms folder;
    } cases[] = {
        // The folder is open to all, so only the document's own bits refuse:
        // renaming over it would succeed, and must not.
        {"read-only document", read_only, fs::perms::all},
        {"read-only folder", fs::perms::all,
         read_only | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.name);
        ScratchDir scratch;
        write_text(target, "the previous document");
        fs::permissions(target, refused.document);
        fs::permissions(scratch.path(), refused.folder);
        const auto events = where_permissions_bind(save_puzzle_events);
        fs::permissions(scratch.path(), fs::perms::owner_all);
        if (!events) {
            GTEST_SKIP() << "no process may become the user nobody here, so access is never "
                            "refused";
        }
        EXPECT_EQ(*events, shown_refusal + "\n");
        EXPECT_EQ(testing::read_file(target), "the previous document");
        EXPECT_EQ(directory_listing(), std::vector<std::string>{target});
    }
}

// Sets the immutable attribute (chattr +i) on a file and clears it again on
// destruction, so that the scratch directory can be removed.
class Immutable {
  public:
    explicit Immutable(const char* path) : fd_(::open(path, O_RDONLY)) {
        int flags = 0;
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) {
            failure_ = reason(errno);
            return;
        }
        flags_ = flags;
        flags |= FS_IMMUTABLE_FL;
        if (::ioctl(fd_, FS_IOC_SETFLAGS, &flags) != 0) {
            failure_ = reason(errno);
        }
    }
    ~Immutable() {
        if (fd_ >= 0) {
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
            ::close(fd_);
        }
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;

    const std::optional<std::string>& failure() const { return failure_; }

  private:
    int fd_;
    int flags_ = 0;
    std::optional<std::string> failure_;
};

// Root may write any file but an immutable one.
TEST(SaveWordSearch, ImmutableDocumentIsRefusedAndKept) {
    ScratchDir scratch;
    write_text(target, "the previous document");
    const Immutable locked(target.c_str());
    if (locked.failure()) {
        GTEST_SKIP() << "the immutable attribute cannot be set here: " << *locked.failure();
    }
    EXPECT_EQ(save_puzzle_events(), shown_refusal + "\n");
    EXPECT_EQ(testing::read_file(target), "the previous document");
    EXPECT_EQ(directory_listing(), std::vector<std::string>{target});
}

// While the new content is being written, the unnamed kind has given it no
// name, so that a save killed then leaves nothing behind; the named kind
// shows one temporary file of this program's.
TEST(AtomicFile, WritesIntoAFileWithoutANameWhereTheFileSystemAllowsIt) {
    ScratchDir scratch;
    const int probe = ::open(".", O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0) {
        GTEST_SKIP() << "this file system makes no unnamed files: " << reason(errno);
    }
    ::close(probe);
    const std::regex temporary_name(R"(\.Sopa_de_Letras\.docx\.sopa-tmp-[A-Za-z0-9]{6})");
    for (const TemporaryFile kind : both_kinds) {
        SCOPED_TRACE(kind_name(kind));
        std::vector<std::string> seen;
        const WriteFunction looking = [&seen](int fd, const char* data, std::size_t size) {
            seen = directory_listing();
            return system_write(fd, data, size);
        };
        replace_file_atomically(target, "new", looking, kind);
        if (kind == TemporaryFile::named) {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_TRUE(std::regex_match(seen.front(), temporary_name)) << seen.front();
        } else {
            EXPECT_TRUE(seen.empty()) << seen.front();
        }
        fs::remove(target);
    }
}

// The mode of `path` in octal, and its access ACL as getfacl lists it, if it
// has one: "0664 user::rw- group::r-x group:4242:rw- mask::rw- other::r--".
std::string mode_and_acl(const char* path) {
    struct stat info {};
    if (::lstat(path, &info) != 0) {
        return "no file: " + reason(errno);
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    std::string text = S_ISREG(info.st_mode) ? mode : std::string("not a regular file, ") + mode;
    std::string acl(512, '\0');
    const ssize_t size = ::getxattr(path, "system.posix_acl_access", acl.data(), acl.size());
    if (size < 0) {
        return errno == ENODATA ? text : text + " unreadable ACL: " + reason(errno);
    }
    // A version of 4 bytes, then entries of a 2-byte tag, 2-byte permissions
    // and a 4-byte id, little-endian.
    const auto number = [&acl](std::size_t at, std::size_t bytes) {
        std::uint32_t value = 0;
        for (std::size_t i = bytes; i-- > 0;) {
            value = value << 8 | static_cast<unsigned char>(acl[at + i]);
        }
        return value;
    };
    for (std::size_t at = 4; at + 8 <= static_cast<std::size_t>(size); at += 8) {
        const std::uint32_t tag = number(at, 2);
        const std::uint32_t perm = number(at + 2, 2);
        const char* kind = tag == 0x01 || tag == 0x02   ? "user"
                           : tag == 0x04 || tag == 0x08 ? "group"
                           : tag == 0x10                ? "mask"
                                                        : "other";
        const std::string id = tag == 0x02 || tag == 0x08 ? std::to_string(number(at + 4, 4)) : "";
        text += std::string(" ") + kind + ":" + id + ":" + (perm & 4 ? "r" : "-") +
                (perm & 2 ? "w" : "-") + (perm & 1 ? "x" : "-");
    }
    return text;
}

// Gives the working folder the default ACL of a folder shared with a group of
// co-editors, as `setfacl -d -m g:4242:rw .` gives a folder of 0755: user::rwx,
// group::r-x, group:4242:rw-, mask::rwx, other::r-x. Returns the error, or 0.
int share_folder_with_group() {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t perm;
        std::uint32_t id;
    };
    constexpr std::uint32_t no_id = 0xFFFFFFFF;
    const Entry entries[] = {
        {0x01, 7, no_id}, {0x04, 5, no_id}, {0x08, 6, 4242}, {0x10, 7, no_id}, {0x20, 5, no_id}};
    std::string value = std::string("\x02\0\0\0", 4);  // version 2
    for (const Entry& entry : entries) {
        // Little-endian, as the kernel takes it, and as this machine is.
        value.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    }
    return ::setxattr(".", "system.posix_acl_default", value.data(), value.size(), 0) == 0 ? 0
                                                                                           : errno;
}

// What `touch NAME` makes: a new file of 0666, narrowed by the kernel.
void touch(const char* name) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK, 0666);
    ASSERT_GE(fd, 0) << reason(errno);
    ::close(fd);
}

// A new document gets what any editor's new file gets in its folder, the
// umask's mode or the folder's default ACL; in a folder shared with a group
// its ACL's mask keeps the group's write access (a mode worked out from the
// umask narrowed it to r--), and the next save keeps it.
TEST(AtomicFile, NewDocumentGetsTheModeAndAclThatTouchGives) {
    const struct {
        const char* name;
        mode_t umask;
        bool shared;
        const char* expected;
    } cases[] = {
        {"umask 022", 022, false, "0644"},
        {"umask 077", 077, false, "0600"},
        {"a folder shared with a group by its default ACL, umask 022", 022, true,
         "0664 user::rw- group::r-x group:4242:rw- mask::rw- other::r--"},
    };
    for (const auto& row : cases) {
        for (const TemporaryFile kind : both_kinds) {
            SCOPED_TRACE(std::string(row.name) + ", " + kind_name(kind));
            ScratchDir scratch;
            if (row.shared) {
                if (const int error = share_folder_with_group(); error != 0) {
                    GTEST_SKIP() << "this file system takes no default ACL: " << reason(error);
                }
            }
            const mode_t previous_mask = ::umask(row.umask);
            touch("touched");
            replace_file_atomically(target, "new", system_write, kind);
            const std::string first = mode_and_acl(target.c_str());
            replace_file_atomically(target, "newer", system_write, kind);
            ::umask(previous_mask);

            const std::string touched = mode_and_acl("touched");
            EXPECT_EQ(touched, row.expected);
            EXPECT_EQ(first, touched);
            EXPECT_EQ(mode_and_acl(target.c_str()), touched) << "once replaced";
            EXPECT_EQ(testing::read_file(target), "newer");
        }
    }
}

// A replaced document keeps its permission bits and no more: setuid, setgid
// and sticky do not carry over, neither from the document nor from what a
// symlink planted at its name points to, which the save leaves as it was.
TEST(AtomicFile, ReplacedDocumentKeepsOnlyItsPermissionBits) {
    const struct {
        const char* name;
        mode_t mode;
        bool through_symlink;
        const char* expected;
        const char* program_after = "";
    } cases[] = {
        {"a document of 0640", 0640, false, "0640"},
        {"a document of 6755", 06755, false, "0755"},
        {"a document of 1777", 01777, false, "0777"},
        {"a symlink to a program of 6755", 06755, true, "0755", "6755"},
    };
    for (const auto& row : cases) {
        for (const TemporaryFile kind : both_kinds) {
            SCOPED_TRACE(std::string(row.name) + ", " + kind_name(kind));
            ScratchDir scratch;
            const char* file = row.through_symlink ? "program" : target.c_str();
            write_text(file, "old");
            ASSERT_EQ(::chmod(file, row.mode), 0) << reason(errno);
            if (row.through_symlink) {
                fs::create_symlink("program", target);
            }
            replace_file_atomically(target, "new", system_write, kind);

            EXPECT_EQ(mode_and_acl(target.c_str()), row.expected);
            EXPECT_EQ(testing::read_file(target), "new");
            if (row.through_symlink) {
                EXPECT_EQ(mode_and_acl("program"), row.program_after);
                EXPECT_EQ(testing::read_file("program"), "old");
            }
        }
    }
}

}  // namespace
}  // namespace sopa
