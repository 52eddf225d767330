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
#include <unistd.h>

#include <cerrno>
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

TEST(AtomicFile, NewFileGetsTheUsualModeAndAReplacedOneKeepsItsOwn) {
    for (const TemporaryFile kind : both_kinds) {
        SCOPED_TRACE(kind_name(kind));
        ScratchDir scratch;
        const mode_t previous_mask = ::umask(022);
        replace_file_atomically("new.docx", "a", system_write, kind);
        replace_file_atomically("new.docx", "b", system_write, kind);
        write_text("kept.docx", "old");
        ::chmod("kept.docx", 0640);
        replace_file_atomically("kept.docx", "new", system_write, kind);
        ::umask(previous_mask);

        struct stat info {};
        ::stat("new.docx", &info);
        EXPECT_EQ(info.st_mode & 07777, 0644u);
        ::stat("kept.docx", &info);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(testing::read_file("new.docx"), "b");
    }
}

}  // namespace
}  // namespace sopa
