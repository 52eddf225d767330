// Faults while saving lose nothing: a save killed at any moment leaves the
// previous or the new document, whole; a full disk or a refused document
// keeps the previous one and ends in its message.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "document/atomic_file.hpp"
#include "document/puzzle_document.hpp"
#include "docx_package.hpp"
#include "generation/failures.hpp"
#include "generation/grid.hpp"
#include "outcomes.hpp"
#include "press.hpp"
#include "support/docx_reader.hpp"
#include "support/scratch_dir.hpp"

namespace sopa::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

PressTexts press_titled(const char* title) {
    return {QString::fromUtf8(title), QStringLiteral("5"), QStringLiteral("2"),
            QStringLiteral("gato,sol")};
}

std::vector<std::string> only_document() {
    return {std::string(document_file)};
}

class SaveFault : public ::testing::Test {
  protected:
    // Saves a first document and returns its bytes.
    std::string save_previous() {
        const PressOutcome first = press_generate(press_titled("Primera"), random_);
        EXPECT_EQ(first.messages, std::vector<std::string>{std::string(success_text)});
        return read_file(document_file);
    }

    // A second press, with another title, refused with `message`: the previous
    // document stays as it was and nothing else is left.
    void expect_refused_save(const std::string& previous, const std::string& message,
                             std::vector<std::string> listing = only_document()) {
        const PressOutcome second = press_generate(press_titled("Segunda"), random_);
        EXPECT_EQ(second.messages, std::vector<std::string>{message});
        EXPECT_TRUE(second.opened.empty());
        EXPECT_EQ(read_file(document_file), previous);
        EXPECT_EQ(directory_listing(), listing);
    }

    ScratchDir scratch_;
    ScriptedSource random_;
};

// --- killed saves -----------------------------------------------------------

// The child's save loop: tells `ready` it runs, then saves document k-i for
// i = 0, 1, 2, ... until it is killed.
[[noreturn]] void save_until_killed(int round, int ready, const Grid& grid,
                                    const std::vector<std::u32string>& words) {
    const DesktopServices silent{[](const std::string&) {}, [](const fs::path&) {}};
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1) {
        ::_exit(1);
    }
    for (int i = 0;; ++i) {
        const std::string title = "Sopa " + std::to_string(round) + "-" + std::to_string(i);
        save_word_search_to_word(grid, words, std::u32string(title.begin(), title.end()), silent);
    }
}

// The (round, save) pair that the document's title names.
std::pair<int, int> version_of(const std::string& title) {
    int round = -1;
    int save = -1;
    EXPECT_EQ(std::sscanf(title.c_str(), "Sopa %d-%d", &round, &save), 2) << title;
    return {round, save};
}

std::set<std::string> temporary_files() {
    std::set<std::string> names;
    for (const std::string& name : directory_listing()) {
        if (name != document_file) {
            names.insert(name);
        }
    }
    return names;
}

TEST_F(SaveFault, SavesKilledAtRandomMomentsLeaveAWholeDocument) {
    ScriptedSource letters;
    Grid grid = generate_empty_grid(30);
    fill_empty_spaces(grid, letters);
    const std::vector<std::u32string> words(30, U"PALABRA");
    const DesktopServices silent{[](const std::string&) {}, [](const fs::path&) {}};

    // Kill within four save times of the child's start, so that many kills
    // land inside a save; the quickest of three saves sets the pace.
    auto save_time = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        save_word_search_to_word(grid, words, U"Sopa 0-0", silent);
        save_time = std::min(save_time, std::chrono::steady_clock::now() - start);
    }
    const auto window = std::chrono::duration_cast<std::chrono::microseconds>(save_time * 4);

    constexpr int kills = 150;
    std::mt19937 engine(20261220);
    std::uniform_int_distribution<std::int64_t> delay(0, window.count());
    std::pair<int, int> last{0, 0};
    int inside_a_save = 0;
    for (int round = 1; round <= kills; ++round) {
        const std::set<std::string> before = temporary_files();
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << std::strerror(errno);
        if (child == 0) {
            save_until_killed(round, ready[1], grid, words);
        }
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(engine)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        // Always a whole document, never one older than the last seen.
        PuzzleContents contents;
        ASSERT_NO_THROW(contents = read_puzzle_package(read_file(document_file)))
            << "after kill " << round;
        const auto version = version_of(contents.title);
        EXPECT_GE(version, last) << "after kill " << round;
        last = version;
        // A temporary file the kill left behind: it struck between creating
        // and renaming it.
        const std::set<std::string> after = temporary_files();
        inside_a_save += std::any_of(after.begin(), after.end(),
                                     [&](const std::string& name) { return !before.count(name); });
    }
    std::cout << "[ kills    ] " << kills << " kills survived, " << inside_a_save
              << " of them while a temporary file was being written; save " << save_time / 1us
              << " us, kills within " << window.count() << " us of the start\n";
    RecordProperty("kills_survived", kills);
    RecordProperty("kills_inside_a_save", inside_a_save);

    // A later save succeeds and leaves nothing but the document.
    std::vector<std::string> shown;
    const DesktopServices recorder{[&](const std::string& text) { shown.push_back(text); },
                                   [](const fs::path&) {}};
    save_word_search_to_word(grid, words, U"Sopa final", recorder);
    EXPECT_EQ(shown, std::vector<std::string>{std::string(success_text)});
    EXPECT_EQ(read_puzzle_package(read_file(document_file)).title, "Sopa final");
    EXPECT_EQ(directory_listing(), only_document());
}

// What a killed save leaves is removed by the next save that goes through;
// other files beside the document stay.
TEST_F(SaveFault, NextSaveRemovesWhatKilledSavesLeft) {
    for (const char* name :
         {".Sopa_de_Letras.docx.Ab3xYz", ".Sopa_de_Letras.docx.000000", ".Sopa_de_Letras.docx.bak",
          "Sopa_de_Letras.docx.Ab3xYz", "otra.docx"}) {
        std::ofstream(name) << "x";
    }
    save_previous();
    EXPECT_EQ(directory_listing(),
              (std::vector<std::string>{".Sopa_de_Letras.docx.bak", std::string(document_file),
                                        "Sopa_de_Letras.docx.Ab3xYz", "otra.docx"}));
}

// --- a full disk --------------------------------------------------------------

// A small tmpfs mounted on `disk` in a mount namespace of this process's own,
// made the working directory; unmounted again on destruction.
class SmallTmpfs {
  public:
    explicit SmallTmpfs(fs::path disk) : disk_(std::move(disk)), back_(fs::current_path()) {
        fs::create_directory(disk_);
        if (::unshare(CLONE_NEWNS) != 0) {
            failure_ = std::string("unshare -m: ") + std::strerror(errno);
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            failure_ = std::string("private mounts: ") + std::strerror(errno);
        } else if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=256k") != 0) {
            failure_ = std::string("mount -t tmpfs: ") + std::strerror(errno);
        } else {
            mounted_ = true;
            fs::current_path(disk_);
        }
    }
    ~SmallTmpfs() {
        if (mounted_) {
            std::error_code ignored;
            fs::current_path(back_, ignored);
            ::umount2(disk_.c_str(), MNT_DETACH);
        }
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    /// Why no tmpfs could be mounted, if none was.
    const std::optional<std::string>& failure() const { return failure_; }

  private:
    fs::path disk_;
    fs::path back_;
    bool mounted_ = false;
    std::optional<std::string> failure_;
};

// Fills the working directory's file system to the last byte with `name`.
void fill_disk(const char* name) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string block(4096, 'x');
    for (std::size_t piece = block.size(); piece > 0;) {
        if (::write(fd, block.data(), piece) < 0) {
            ASSERT_EQ(errno, ENOSPC);
            piece /= 2;
        }
    }
    ::close(fd);
}

// The file size limit stands in for a full disk where no tmpfs can be mounted:
// writing beyond it fails (EFBIG) as writing to a full disk does (ENOSPC).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    sighandler_t previous_handler_ = SIG_DFL;
};

std::string save_failed_text(const char* reason) {
    return std::string(save_failed_prefix) + reason + ".";
}

TEST_F(SaveFault, FullDiskKeepsThePreviousDocument) {
    SmallTmpfs disk(scratch_.path() / "disk");
    if (disk.failure()) {
        std::cout << "[ full disk] no tmpfs here (" << *disk.failure()
                  << "): a file size limit stands in for the full disk\n";
        const std::string previous = save_previous();
        const FileSizeLimit limit(previous.size() / 2);
        expect_refused_save(previous, save_failed_text(std::strerror(EFBIG)));
        return;
    }
    std::cout << "[ full disk] a 256 KiB tmpfs, filled to the last byte\n";
    const std::string previous = save_previous();
    fill_disk("filler");
    expect_refused_save(previous, save_failed_text(std::strerror(ENOSPC)),
                        {std::string(document_file), "filler"});

    // Room again: the next save goes through and leaves no temporary file.
    fs::remove("filler");
    const PressOutcome third = press_generate(press_titled("Tercera"), random_);
    EXPECT_EQ(third.messages, std::vector<std::string>{std::string(success_text)});
    EXPECT_EQ(read_puzzle_package(read_file(document_file)).title, "Tercera");
    EXPECT_EQ(directory_listing(), only_document());
}

// The stand-in itself, run everywhere so that it is known to work where a
// tmpfs cannot be mounted.
TEST_F(SaveFault, FileSizeLimitKeepsThePreviousDocument) {
    const std::string previous = save_previous();
    const FileSizeLimit limit(previous.size() / 2);
    expect_refused_save(previous, save_failed_text(std::strerror(EFBIG)));
}

// A write that fails part-way through, injected beneath the save.
TEST_F(SaveFault, WriteFailingPartWayLeavesTheTargetAndNoTemporaryFile) {
    const std::string previous = save_previous();
    const std::string bytes(300'000, 'n');
    int calls = 0;
    const WriteFunction full_after_one_piece = [&](int fd, const char* data, std::size_t size) {
        if (++calls > 1) {
            errno = ENOSPC;
            return std::ptrdiff_t{-1};
        }
        return system_write(fd, data, size);
    };
    try {
        replace_file_atomically(document_file, bytes, full_after_one_piece);
        FAIL() << "a failing write went unnoticed";
    } catch (const save_failed& failure) {
        EXPECT_STREQ(failure.what(), std::strerror(ENOSPC));
    }
    EXPECT_GT(calls, 1);
    EXPECT_EQ(read_file(document_file), previous);
    EXPECT_EQ(directory_listing(), only_document());
}

// --- refused documents ----------------------------------------------------------

// Sets the immutable attribute (chattr +i) on a file and clears it again on
// destruction, so that the scratch directory can be removed.
class Immutable {
  public:
    explicit Immutable(const char* path) : fd_(::open(path, O_RDONLY)) {
        int flags = 0;
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) {
            failure_ = std::strerror(errno);
            return;
        }
        flags_ = flags;
        flags |= FS_IMMUTABLE_FL;
        if (::ioctl(fd_, FS_IOC_SETFLAGS, &flags) != 0) {
            failure_ = std::strerror(errno);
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

TEST_F(SaveFault, ImmutableDocumentIsRefusedAndKept) {
    const std::string previous = save_previous();
    const Immutable locked(document_file.data());
    if (locked.failure()) {
        GTEST_SKIP() << "the immutable attribute cannot be set here: " << *locked.failure();
    }
    expect_refused_save(previous, std::string(permission_text));
}

// What a press showed, one message a line, and "open <file>" for each request
// to open a file.
std::vector<std::string> shown_and_opened(const PressOutcome& outcome) {
    std::vector<std::string> lines = outcome.messages;
    for (const fs::path& file : outcome.opened) {
        lines.push_back("open " + file.string());
    }
    return lines;
}

// Runs one press as the unprivileged user nobody in a child (root's access is
// never refused by file modes) and returns what it showed and opened; nothing
// when this machine lets no process become nobody.
std::optional<std::vector<std::string>> press_unprivileged(const PressTexts& texts) {
    if (::geteuid() != 0) {
        ScriptedSource random;
        return shown_and_opened(press_generate(texts, random));
    }
    int channel[2];
    EXPECT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        ScriptedSource random;
        std::string report;
        for (const std::string& line : shown_and_opened(press_generate(texts, random))) {
            report += line + '\n';
        }
        const bool sent = ::write(channel[1], report.data(), report.size()) ==
                          static_cast<ssize_t>(report.size());
        ::_exit(sent ? 0 : 4);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        return std::nullopt;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::vector<std::string> messages;
    for (std::size_t at = 0, end; (end = report.find('\n', at)) != std::string::npos;
         at = end + 1) {
        messages.push_back(report.substr(at, end - at));
    }
    return messages;
}

TEST_F(SaveFault, ReadOnlyDocumentOrDirectoryIsRefusedAndKept) {
    const std::string previous = save_previous();
    const fs::path directory = scratch_.path();
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(directory.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(document_file.data(), 65534, 65534), 0);
    }
    const struct {
        const char* name;
        fs::perms directory;
        fs::perms document;
    } cases[] = {
        {"read-only document", fs::perms::owner_all, fs::perms::owner_read},
        {"read-only directory", fs::perms::owner_read | fs::perms::owner_exec,
         fs::perms::owner_read | fs::perms::owner_write},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.name);
        fs::permissions(directory, refused.directory);
        fs::permissions(document_file, refused.document);
        const auto outcome = press_unprivileged(press_titled("Segunda"));
        fs::permissions(directory, fs::perms::owner_all);
        if (!outcome) {
            GTEST_SKIP() << "no process may become the user nobody here, so access is never "
                            "refused";
        }
        EXPECT_EQ(*outcome, std::vector<std::string>{std::string(permission_text)});
        EXPECT_EQ(read_file(document_file), previous);
        EXPECT_EQ(directory_listing(), only_document());
    }
}

}  // namespace
}  // namespace sopa::testing
