// Saving the puzzle document: the atomic replacement, refused and failed
// saves, which files beside the document a save removes, and the message and
// opening that follow a save. The faults that need processes of their own
// (killed and simultaneous saves, a full disk) are in the hardening tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "document/atomic_file.hpp"
#include "document/puzzle_document.hpp"
#include "document/utf8_path.hpp"
#ifdef _WIN32
#include "windows/windows_handle.hpp"
#endif
#include "support/child_process.hpp"
#include "support/docx_reader.hpp"
#include "support/scratch_dir.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace sopa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::directory_listing;
using testing::ScratchDir;

const std::string target(doc_name);

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The system's reason for `error`, as saving reports it.
std::string reason(int error) {
    return std::generic_category().message(error);
}

// Stands in for the message box and the desktop, recording what they are
// asked in order; either may refuse by throwing.
struct FakeDesktop {
    std::vector<std::string> events;
    std::function<void(const std::string&)> on_message = [](const std::string&) {};
    std::function<void()> on_open = [] {};

    DesktopServices services() {
        return DesktopServices{[this](const std::string& text) {
                                   events.push_back("message: " + text);
                                   on_message(text);
                               },
                               [this](const fs::path& file) {
                                   events.push_back("open: " + utf8_of_path(file));
                                   on_open();
                               }};
    }
};

const std::string shown_success = "message: " + std::string(success_message);
const std::string shown_refusal = "message: " + std::string(permission_message);
const std::string opened = "open: " + target;

void save_puzzle(FakeDesktop& desktop) {
    const Grid grid(3, Row(3, U'Z'));
    save_word_search_to_word(grid, {U"SOL", U"MAR"}, U"Nueva", desktop.services());
}

// What one save showed and asked to open, one event a line.
std::string save_puzzle_events() {
    FakeDesktop desktop;
    save_puzzle(desktop);
    std::string text;
    for (const auto& event : desktop.events) {
        text += event + "\n";
    }
    return text;
}

std::string saved_title() {
    const auto parts = testing::read_package(testing::read_file(target));
    return testing::text_of(
        testing::parse_xml(parts.at("word/document.xml"))->select_node("//w:body/w:p").node());
}

const TemporaryFile both_kinds[] = {TemporaryFile::unnamed_where_possible, TemporaryFile::named};

const char* kind_name(TemporaryFile kind) {
    return kind == TemporaryFile::named ? "named temporary file" : "unnamed temporary file";
}

TEST(SaveWordSearch, ReplacesTheDocumentThenReportsThenOpensIt) {
    ScratchDir scratch;
    write_text(target, "the previous document");
    FakeDesktop desktop;
    save_puzzle(desktop);
    EXPECT_EQ(desktop.events, (std::vector<std::string>{shown_success, opened}));
    EXPECT_EQ(saved_title(), "Nueva");
    EXPECT_EQ(directory_listing(), std::vector<std::string>{target});
}

TEST(SaveWordSearch, WritesIntoTheCurrentWorkingDirectory) {
    ScratchDir scratch;
    fs::create_directory("elsewhere");
    fs::current_path("elsewhere");
    FakeDesktop desktop;
    save_puzzle(desktop);
    EXPECT_TRUE(fs::exists(scratch.path() / "elsewhere" / target));
    EXPECT_FALSE(fs::exists(scratch.path() / target));
}

TEST(SaveWordSearch, RefusedOpeningComesAfterTheSuccessMessageAndIsReported) {
    ScratchDir scratch;
    FakeDesktop desktop;
    desktop.on_open = [] { throw permission_denied("Permission denied"); };
    EXPECT_NO_THROW(save_puzzle(desktop));
    EXPECT_EQ(desktop.events, (std::vector<std::string>{shown_success, opened, shown_refusal}));
    EXPECT_EQ(saved_title(), "Nueva");
}

TEST(SaveWordSearch, RefusedSuccessMessageSkipsTheOpening) {
    ScratchDir scratch;
    FakeDesktop desktop;
    desktop.on_message = [](const std::string& text) {
        if (text == success_message) {
            throw permission_denied("Permission denied");
        }
    };
    EXPECT_NO_THROW(save_puzzle(desktop));
    EXPECT_EQ(desktop.events, (std::vector<std::string>{shown_success, shown_refusal}));
}

TEST(SaveWordSearch, OtherFailuresPassToTheCaller) {
    {
        // A folder where the document should be: no file to close, so not the
        // permission message (Windows refuses it as access denied).
        ScratchDir scratch;
        fs::create_directory(target);
        FakeDesktop desktop;
        try {
            save_puzzle(desktop);
            ADD_FAILURE() << "no failure";
        } catch (const save_failed& e) {
            EXPECT_EQ(e.what(), reason(EISDIR));
        }
        EXPECT_TRUE(desktop.events.empty());
        EXPECT_EQ(directory_listing(), std::vector<std::string>{target});
    }
    {
        ScratchDir scratch;
        FakeDesktop desktop;
        desktop.on_open = [] { throw std::runtime_error("no desktop"); };
        EXPECT_THROW(save_puzzle(desktop), std::runtime_error);
        EXPECT_EQ(desktop.events, (std::vector<std::string>{shown_success, opened}));
    }
}

// --- refused documents ---------------------------------------------------------

#ifdef _WIN32

TEST(SaveWordSearch, ReadOnlyDocumentIsRefusedByItsAttributeAndKept) {
    ScratchDir scratch;
    write_text(target, "the previous document");
    ASSERT_TRUE(SetFileAttributesW(path_from_utf8(target).c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string events = save_puzzle_events();
    SetFileAttributesW(path_from_utf8(target).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(events, shown_refusal + "\n");
    EXPECT_EQ(testing::read_file(target), "the previous document");
    EXPECT_EQ(directory_listing(), std::vector<std::string>{target});
}

// The temporary file is hidden while it is written, as a leading dot hides
// it on Linux; the document it becomes is not.
TEST(AtomicFile, TemporaryFileIsHiddenAndTheDocumentIsNot) {
    ScratchDir scratch;
    std::vector<std::string> seen;
    DWORD temporary_attributes = INVALID_FILE_ATTRIBUTES;
    const WriteFunction looking = [&](int fd, const char* data, std::size_t size) {
        seen = directory_listing();
        if (seen.size() == 1) {
            // From the folder's listing: Windows opens no file by name while
            // it is marked for deletion, as the temporary file is.
            WIN32_FIND_DATAW found{};
            const HANDLE search = FindFirstFileW(path_from_utf8(seen.front()).c_str(), &found);
            if (search != INVALID_HANDLE_VALUE) {
                temporary_attributes = found.dwFileAttributes;
                FindClose(search);
            }
        }
        return system_write(fd, data, size);
    };
    replace_file_atomically(target, "new", looking);
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_NE(temporary_attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(temporary_attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << seen.front();
    const DWORD document_attributes = GetFileAttributesW(path_from_utf8(target).c_str());
    ASSERT_NE(document_attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(document_attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(testing::read_file(target), "new");
}

// The creation time of `path` in 100 ns units since 1601, or 0.
ULONGLONG creation_time(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return 0;
    }
    return ULARGE_INTEGER{{data.ftCreationTime.dwLowDateTime, data.ftCreationTime.dwHighDateTime}}
        .QuadPart;
}

// A replaced document keeps its attributes and its creation time, as on
// Linux it keeps its permission bits; its rights are the folder's, as a new
// file's. Each part is checked where the file system keeps what was set.
TEST(AtomicFile, ReplacedDocumentKeepsItsAttributesAndCreationTime) {
    ScratchDir scratch;
    write_text(target, "the previous document");
    const fs::path document = path_from_utf8(target);
    constexpr DWORD chosen = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const bool attributes_kept = SetFileAttributesW(document.c_str(), chosen) &&
                                 (GetFileAttributesW(document.c_str()) & chosen) == chosen;
    constexpr ULONGLONG year_2001 = 126'227'808'000'000'000;  // 2001-01-01, in 100 ns since 1601
    {
        const UniqueHandle file(CreateFileW(document.c_str(), FILE_WRITE_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        const FILETIME then{static_cast<DWORD>(year_2001), static_cast<DWORD>(year_2001 >> 32)};
        SetFileTime(file.get(), &then, nullptr, nullptr);
    }
    const bool creation_kept = creation_time(document) == year_2001;
    if (!attributes_kept && !creation_kept) {
        GTEST_SKIP() << "this file system keeps neither attributes nor creation times";
    }

    replace_file_atomically(target, "new");
    EXPECT_EQ(testing::read_file(target), "new");
    if (attributes_kept) {
        EXPECT_EQ(GetFileAttributesW(document.c_str()) & chosen, chosen);
    } else {
        std::cout << "[ attributes ] not kept by this file system: not checked\n";
    }
    if (creation_kept) {
        EXPECT_EQ(creation_time(document), year_2001);
    } else {
        std::cout << "[ creation   ] not kept by this file system: not checked\n";
    }
    EXPECT_EQ(directory_listing(), std::vector<std::string>{target});
}

// Another process holds `file` open as Word holds a document it shows: for
// reading, sharing only reading (tests/support/hold_open.cpp, built beside
// this test program). It says "held" once it has the file open, and lets it
// go when its input ends.
class HeldOpen {
  public:
    explicit HeldOpen(const fs::path& file)
        : helper_("sopa_hold_open", {utf8_of_path(fs::absolute(file))}) {
        const std::string said = helper_.read_line();
        if (said != "held") {
            failure_ = "the helper said '" + said + "'";
        }
    }
    ~HeldOpen() {
        helper_.close_input();
        helper_.wait(std::chrono::seconds(30));
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

    const std::optional<std::string>& failure() const { return failure_; }

  private:
    testing::ChildProcess helper_;
    std::optional<std::string> failure_;
};

TEST(SaveWordSearch, DocumentHeldOpenByAnotherProgramIsRefusedAndKept) {
    ScratchDir scratch;
    write_text(target, "the previous document");
    std::string events;
    {
        const HeldOpen word(target);
        ASSERT_FALSE(word.failure()) << *word.failure();
        events = save_puzzle_events();
    }
    EXPECT_EQ(events, shown_refusal + "\n");
    EXPECT_EQ(testing::read_file(target), "the previous document");
    EXPECT_EQ(directory_listing(), std::vector<std::string>{target});
}

#else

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

#endif

// --- writing -----------------------------------------------------------------

// A writer that writes `limit` bytes for real and then fails as a full disk.
WriteFunction failing_after(std::size_t limit) {
    auto written = std::make_shared<std::size_t>(0);
    return [written, limit](int fd, const char* data, std::size_t size) -> std::ptrdiff_t {
        if (*written >= limit) {
            errno = ENOSPC;
            return -1;
        }
        const std::ptrdiff_t n = system_write(fd, data, std::min(size, limit - *written));
        *written += static_cast<std::size_t>(std::max<std::ptrdiff_t>(n, 0));
        return n;
    };
}

TEST(AtomicFile, FailurePartWayKeepsThePreviousFileAndLeavesNoTemporary) {
    for (const TemporaryFile kind : both_kinds) {
        SCOPED_TRACE(kind_name(kind));
        ScratchDir scratch;
        write_text(target, "the previous document");
        const std::string bytes(300000, 'x');
        try {
            replace_file_atomically(target, bytes, failing_after(100000), kind);
            ADD_FAILURE() << "no failure";
        } catch (const save_failed& e) {
            EXPECT_EQ(e.what(), reason(ENOSPC));
        }
        EXPECT_EQ(testing::read_file(target), "the previous document");
        EXPECT_EQ(directory_listing(), std::vector<std::string>{target});
    }
}

TEST(AtomicFile, WritesEverythingThroughShortWritesAndInterruptions) {
    std::string bytes;
    for (int i = 0; i < 20000; ++i) {
        bytes += static_cast<char>(i % 251);
    }
    for (const TemporaryFile kind : both_kinds) {
        SCOPED_TRACE(kind_name(kind));
        ScratchDir scratch;
        int calls = 0;
        const WriteFunction stuttering = [&calls](int fd, const char* data,
                                                  std::size_t size) -> std::ptrdiff_t {
            if (++calls % 5 == 0) {
                errno = EINTR;
                return -1;
            }
            return system_write(fd, data, std::min<std::size_t>(size, 777));
        };
        replace_file_atomically(target, bytes, stuttering, kind);
        EXPECT_EQ(testing::read_file(target), bytes);
        EXPECT_EQ(directory_listing(), std::vector<std::string>{target});
    }
}

TEST(AtomicFile, WriterThatMakesNoProgressFailsInsteadOfLooping) {
    ScratchDir scratch;
    const WriteFunction stuck = [](int, const char*, std::size_t) -> std::ptrdiff_t { return 0; };
    EXPECT_THROW(replace_file_atomically(target, "bytes", stuck), save_failed);
    EXPECT_TRUE(directory_listing().empty());
}

// --- what a save removes -------------------------------------------------------

// Gives the folder `path` a time of writing older than stale_temporary_age.
void make_stale_folder(const fs::path& path) {
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(stale_temporary_age + 2min);
#ifdef _WIN32
    // libstdc++ sets no folder's time on Windows: it opens folders as files.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time;
    time.LowPart = now.dwLowDateTime;
    time.HighPart = now.dwHighDateTime;
    time.QuadPart -= static_cast<ULONGLONG>(age.count()) * 10'000'000;  // 100 ns units
    const FILETIME then{time.LowPart, time.HighPart};
    const UniqueHandle folder(CreateFileW(
        path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(folder);
    EXPECT_TRUE(SetFileTime(folder.get(), nullptr, nullptr, &then));
#else
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
#endif
}

// A save removes the temporary files that killed saves left, and nothing
// else: not a user's file that looks like one, not a temporary file young
// enough to belong to a save in progress in another instance.
TEST(AtomicFile, RemovesOnlyItsOwnStaleTemporaryFiles) {
    ScratchDir scratch;
    const auto now = fs::file_time_type::clock::now();
    const auto stale = now - stale_temporary_age - 2min;
    const auto young = now - stale_temporary_age / 2;
    const struct {
        const char* name;
        fs::file_time_type written;
        bool removed;
    } files[] = {
        {".Sopa_de_Letras.docx.sopa-tmp-Ab3xYz", stale, true},   // a killed save's
        {".Sopa_de_Letras.docx.sopa-tmp-000000", stale, true},   // a killed save's
        {".Sopa_de_Letras.docx.sopa-tmp-Qw8Er2", now, false},    // a save in progress
        {".Sopa_de_Letras.docx.sopa-tmp-Zx5Cv1", young, false},  // a slow save in progress
        {".Sopa_de_Letras.docx.backup", stale, false},           // the user's
        {".Sopa_de_Letras.docx.Ab3xYz", stale, false},
        {".Sopa_de_Letras.docx.sopa-tmp-Ab3xY", stale, false},
        {".Sopa_de_Letras.docx.sopa-tmp-Ab3xYz7", stale, false},
        {".Sopa_de_Letras.docx.sopa-tmp-Ab-xYz", stale, false},
        {"Sopa_de_Letras.docx.sopa-tmp-Ab3xYz", stale, false},
        {".otra.docx.sopa-tmp-Ab3xYz", stale, false},  // another document's
    };
    std::vector<std::string> kept{target};
    for (const auto& file : files) {
        write_text(file.name, "x");
        fs::last_write_time(file.name, file.written);
        if (!file.removed) {
            kept.push_back(file.name);
        }
    }
    // Only files: a folder with a temporary name stays.
    fs::create_directory(".Sopa_de_Letras.docx.sopa-tmp-Folder");
    make_stale_folder(".Sopa_de_Letras.docx.sopa-tmp-Folder");
    kept.push_back(".Sopa_de_Letras.docx.sopa-tmp-Folder");
    std::sort(kept.begin(), kept.end());

    replace_file_atomically(target, "new");
    EXPECT_EQ(directory_listing(), kept);
    EXPECT_EQ(testing::read_file(target), "new");
}

}  // namespace
}  // namespace sopa
