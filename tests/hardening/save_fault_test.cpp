// Faults while saving lose nothing: a save killed at any moment leaves the
// previous or the new document, whole, and at most a temporary file that a
// later save removes once it is stale; two programs saving into one folder at
// once both succeed; a full disk keeps the previous document and ends in its
// message. Refused documents and failing writes are tested with the save
// itself (tests/document/save_test.cpp).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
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
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "document/atomic_file.hpp"
#include "document/puzzle_document.hpp"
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
                                    const std::vector<std::u32string>& words, TemporaryFile kind) {
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1) {
        ::_exit(1);
    }
    for (int i = 0;; ++i) {
        const std::string title = "Sopa " + std::to_string(round) + "-" + std::to_string(i);
        replace_file_atomically(
            document_file,
            build_puzzle_document(grid, words, std::u32string(title.begin(), title.end())),
            system_write, kind);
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

// The program's temporary names for its document, spelled out on their own.
bool is_temporary_name(const std::string& name) {
    static const std::regex pattern(R"(\.Sopa_de_Letras\.docx\.sopa-tmp-[A-Za-z0-9]{6})");
    return std::regex_match(name, pattern);
}

class KilledSaves : public SaveFault, public ::testing::WithParamInterface<TemporaryFile> {};

TEST_P(KilledSaves, LeaveAWholeDocumentAndAtMostAStaleTemporaryThatTheNextSaveRemoves) {
    const TemporaryFile kind = GetParam();
    ScriptedSource letters;
    Grid grid = generate_empty_grid(30);
    fill_empty_spaces(grid, letters);
    const std::vector<std::u32string> words(30, U"PALABRA");

    // Kill within four save times of the child's start, so that many kills
    // land inside a save; the quickest of three saves sets the pace.
    auto save_time = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        replace_file_atomically(document_file, build_puzzle_document(grid, words, U"Sopa 0-0"),
                                system_write, kind);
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
            save_until_killed(round, ready[1], grid, words, kind);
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
        // A temporary file the kill left behind: it struck while the file
        // had a name and was not yet renamed.
        const std::set<std::string> after = temporary_files();
        inside_a_save += std::any_of(after.begin(), after.end(),
                                     [&](const std::string& name) { return !before.count(name); });
    }
    const std::set<std::string> left = temporary_files();
    std::cout << "[ kills    ] " << kills << " kills survived, " << inside_a_save
              << " of them left a temporary file; save " << save_time / 1us << " us, kills within "
              << window.count() << " us of the start\n";
    RecordProperty("kills_survived", kills);
    RecordProperty("kills_leaving_a_temporary_file", inside_a_save);
    if (kind == TemporaryFile::named) {
        // A named file lives through the whole write: kills that struck
        // there show that the kills land inside saves.
        EXPECT_GT(inside_a_save, 0);
    }
    for (const std::string& name : left) {
        EXPECT_TRUE(is_temporary_name(name)) << name;
    }

    // A later save goes through and keeps what is left while it is young
    // enough to be a save in progress...
    std::vector<std::string> shown;
    const DesktopServices recorder{[&](const std::string& text) { shown.push_back(text); },
                                   [](const fs::path&) {}};
    save_word_search_to_word(grid, words, U"Sopa final", recorder);
    EXPECT_EQ(shown, std::vector<std::string>{std::string(success_text)});
    EXPECT_EQ(read_puzzle_package(read_file(document_file)).title, "Sopa final");
    EXPECT_EQ(temporary_files(), left);

    // ... and removes it once it is stale, leaving nothing but the document.
    for (const std::string& name : left) {
        fs::last_write_time(name, fs::file_time_type::clock::now() - stale_temporary_age - 1min);
    }
    save_word_search_to_word(grid, words, U"Sopa final", recorder);
    EXPECT_EQ(directory_listing(), only_document());
}

INSTANTIATE_TEST_SUITE_P(SaveFault, KilledSaves,
                         ::testing::Values(TemporaryFile::unnamed_where_possible,
                                           TemporaryFile::named),
                         [](const ::testing::TestParamInfo<TemporaryFile>& info) {
                             return info.param == TemporaryFile::named ? "Named" : "Unnamed";
                         });

// --- saves at the same moment -----------------------------------------------------

// Two programs saving into one folder at once: neither removes the other's
// temporary file, so every save of both succeeds with its message and the
// folder ends with one whole document.
TEST_F(SaveFault, TwoProgramsSavingIntoOneFolderAtOnceAllSucceed) {
    constexpr int saves = 150;
    const struct {
        const char* name;
        // One save by program `program`, number `i`: what it showed.
        std::function<std::string(int program, int i)> save;
    } cases[] = {
        {"the program's save",
         [](int program, int i) {
             ScriptedSource random;
             const std::string title =
                 "Programa " + std::to_string(program) + "-" + std::to_string(i);
             std::string shown;
             for (const std::string& message :
                  press_generate(press_titled(title.c_str()), random).messages) {
                 shown += message;
             }
             return shown;
         }},
        {"named temporary files",
         [](int program, int i) {
             const std::string title =
                 "Programa " + std::to_string(program) + "-" + std::to_string(i);
             const Grid grid(5, Row(5, U'A'));
             try {
                 replace_file_atomically(
                     document_file,
                     build_puzzle_document(grid, {U"GATO"},
                                           std::u32string(title.begin(), title.end())),
                     system_write, TemporaryFile::named);
                 return std::string(success_text);
             } catch (const std::exception& failure) {
                 return std::string(failure.what());
             }
         }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const ScratchDir folder;
        // Both start when the start pipe closes, and report the first
        // message that was not the success message, or nothing.
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::vector<std::pair<pid_t, int>> programs;
        for (int program = 0; program < 2; ++program) {
            int report[2];
            ASSERT_EQ(::pipe(report), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0) << std::strerror(errno);
            if (child == 0) {
                ::close(start[1]);
                ::close(report[0]);
                char byte = 0;
                (void)!::read(start[0], &byte, 1);
                std::string failure;
                for (int i = 0; i < saves && failure.empty(); ++i) {
                    const std::string shown = row.save(program, i);
                    if (shown != success_text) {
                        failure = "save " + std::to_string(i) + ": " + shown;
                    }
                }
                const bool sent = ::write(report[1], failure.data(), failure.size()) ==
                                  static_cast<ssize_t>(failure.size());
                ::_exit(sent ? 0 : 1);
            }
            ::close(report[1]);
            programs.emplace_back(child, report[0]);
        }
        ::close(start[0]);
        ::close(start[1]);
        for (const auto& [child, report] : programs) {
            std::string failure;
            char buffer[4096];
            for (ssize_t got; (got = ::read(report, buffer, sizeof buffer)) > 0;) {
                failure.append(buffer, static_cast<std::size_t>(got));
            }
            ::close(report);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
            EXPECT_EQ(failure, "");
        }
        PuzzleContents contents;
        ASSERT_NO_THROW(contents = read_puzzle_package(read_file(document_file)));
        const std::string last = "-" + std::to_string(saves - 1);
        EXPECT_TRUE(contents.title.ends_with(last)) << contents.title;
        EXPECT_EQ(directory_listing(), only_document());
    }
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
        if (!mounted_) {
            // The stand-in for a full disk runs in the same folder, which
            // must hold nothing but the document.
            std::error_code ignored;
            fs::remove(disk_, ignored);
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

}  // namespace
}  // namespace sopa::testing
