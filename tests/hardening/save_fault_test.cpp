// Faults while saving lose nothing: a save killed at any moment leaves the
// previous or the new document, whole, and at most a temporary file that a
// later save removes once it is stale; two programs saving into one folder at
// once both succeed; a full disk keeps the previous document and ends in its
// message. The saving programs are sopa_save_loop (save_loop.cpp). Refused
// documents and failing writes are tested with the save itself
// (tests/document/save_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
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

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

// --- the saving program ------------------------------------------------------

// sopa_save_loop started as a program of its own, in the working folder, with
// pipes to its standard input and output. Killed, if still running, on
// destruction.
class SaveLoop {
  public:
    SaveLoop(const std::string& mode, const std::string& first, int count);
    ~SaveLoop();
    SaveLoop(const SaveLoop&) = delete;
    SaveLoop& operator=(const SaveLoop&) = delete;

    /// The next line it printed, without its line feed; "" once it is done.
    std::string read_line();
    /// Lets it start saving: ends its standard input.
    void start();
    /// Kills it at once, as a power cut or the task manager would.
    void kill();
    /// Waits for its end: true when it was killed, false when it exited.
    bool wait_killed();

  private:
    bool read_more();

    std::string pending_;
    bool ended_ = false;
#ifdef _WIN32
    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
    HANDLE process_ = nullptr;
#else
    int input_ = -1;
    int output_ = -1;
    pid_t child_ = -1;
#endif
};

std::string SaveLoop::read_line() {
    std::size_t end;
    while ((end = pending_.find('\n')) == std::string::npos && read_more()) {
    }
    if (end == std::string::npos) {
        return std::exchange(pending_, "");
    }
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

#ifdef _WIN32

// Built beside this test program.
fs::path save_loop_program() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(std::wstring(self, length)).parent_path() / fs::path(u8"sopa_save_loop.exe");
}

SaveLoop::SaveLoop(const std::string& mode, const std::string& first, int count) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE input_read = nullptr;
    HANDLE output_write = nullptr;
    if (!CreatePipe(&input_read, &input_, &inherited, 0) ||
        !CreatePipe(&output_, &output_write, &inherited, 0)) {
        throw std::runtime_error("no pipe");
    }
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_read;
    startup.hStdOutput = output_write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const fs::path program = save_loop_program();
    // Each argument quoted: the first title holds a space.
    std::wstring command = L"\"" + program.native() + L"\"";
    for (const std::string& argument : {mode, first, std::to_string(count)}) {
        command += L" \"" + path_from_utf8(argument).native() + L"\"";
    }
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(input_read);
    CloseHandle(output_write);
    if (!started) {
        throw std::runtime_error("cannot start " + utf8_of_path(program));
    }
    CloseHandle(process.hThread);
    process_ = process.hProcess;
}

SaveLoop::~SaveLoop() {
    if (process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 9);
        WaitForSingleObject(process_, INFINITE);
    }
    for (HANDLE handle : {input_, output_, process_}) {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
}

bool SaveLoop::read_more() {
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(output_, buffer, sizeof buffer, &got, nullptr) || got == 0) {
        return false;
    }
    pending_.append(buffer, got);
    return true;
}

void SaveLoop::start() {
    CloseHandle(input_);
    input_ = nullptr;
}

void SaveLoop::kill() {
    ASSERT_TRUE(TerminateProcess(process_, 9));
}

// TerminateProcess leaves exit code 9, which the save loop never uses.
bool SaveLoop::wait_killed() {
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code == 9;
}

#else

fs::path save_loop_program() {
    return fs::read_symlink("/proc/self/exe").parent_path() / "sopa_save_loop";
}

SaveLoop::SaveLoop(const std::string& mode, const std::string& first, int count) {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    const std::string program = save_loop_program().string();
    const std::string times = std::to_string(count);
    std::vector<char*> arguments{const_cast<char*>(program.c_str()),
                                 const_cast<char*>(mode.c_str()), const_cast<char*>(first.c_str()),
                                 const_cast<char*>(times.c_str()), nullptr};
    const int failed =
        ::posix_spawn(&child_, program.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    output_ = output[0];
    if (failed != 0) {
        child_ = -1;
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
    }
}

SaveLoop::~SaveLoop() {
    if (child_ > 0 && !ended_) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    for (const int fd : {input_, output_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool SaveLoop::read_more() {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(output_, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (got <= 0) {
        return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

void SaveLoop::start() {
    ::close(input_);
    input_ = -1;
}

void SaveLoop::kill() {
    ASSERT_EQ(::kill(child_, SIGKILL), 0);
}

bool SaveLoop::wait_killed() {
    int status = 0;
    const bool waited = ::waitpid(child_, &status, 0) == child_;
    ended_ = waited;
    return waited && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

#endif

// --- killed saves -----------------------------------------------------------

// The (round, save) pair that the document's title names.
std::pair<int, int> version_of(const std::string& title) {
    static const std::regex pattern(R"(Sopa (\d+)-(\d+))");
    std::smatch match;
    if (!std::regex_match(title, match, pattern)) {
        ADD_FAILURE() << "no saved title: " << title;
        return {-1, -1};
    }
    return {std::stoi(match[1]), std::stoi(match[2])};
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
    const std::string mode = kind == TemporaryFile::named ? "named" : "unnamed";
    ScriptedSource letters;
    Grid grid = generate_empty_grid(30);
    fill_empty_spaces(grid, letters);
    const std::vector<std::u32string> words(30, U"PALABRA");

    // Kill within four save times of the start, so that many kills land
    // inside a save; the quickest of three saves sets the pace.
    auto save_time = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        replace_file_atomically(document_file, build_puzzle_document(grid, words, U"Sopa 0-0"),
                                system_write, kind);
        save_time = std::min(save_time, std::chrono::steady_clock::now() - start);
    }
    const auto window = std::chrono::duration_cast<std::chrono::microseconds>(save_time * 4);

#ifdef _WIN32
    constexpr int kills = 40;  // a program takes a tenth of a second to start under Wine
#else
    constexpr int kills = 150;
#endif
    std::mt19937 engine(20261220);
    std::uniform_int_distribution<std::int64_t> delay(0, window.count());
    std::pair<int, int> last{0, 0};
    int inside_a_save = 0;
    for (int round = 1; round <= kills; ++round) {
        const std::set<std::string> before = temporary_files();
        SaveLoop saving(mode, "Sopa " + std::to_string(round), 0);
        ASSERT_EQ(saving.read_line(), "ready");
        saving.start();
        ASSERT_EQ(saving.read_line(), "saving");
        std::this_thread::sleep_for(std::chrono::microseconds(delay(engine)));
        saving.kill();
        ASSERT_TRUE(saving.wait_killed()) << "round " << round << ": " << saving.read_line();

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
#ifdef _WIN32
    constexpr int saves = 60;
#else
    constexpr int saves = 150;
#endif
    const struct {
        const char* name;
        const char* mode;
    } cases[] = {
        {"the program's save, message and all", "press"},
        {"named temporary files", "named"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const ScratchDir folder;
        SaveLoop first(row.mode, "Programa 1", saves);
        SaveLoop second(row.mode, "Programa 2", saves);
        ASSERT_EQ(first.read_line(), "ready");
        ASSERT_EQ(second.read_line(), "ready");
        first.start();
        second.start();
        EXPECT_EQ(first.read_line(), "saving");
        EXPECT_EQ(second.read_line(), "saving");
        EXPECT_EQ(first.read_line(), "ok");
        EXPECT_EQ(second.read_line(), "ok");
        EXPECT_FALSE(first.wait_killed());
        EXPECT_FALSE(second.wait_killed());

        PuzzleContents contents;
        ASSERT_NO_THROW(contents = read_puzzle_package(read_file(document_file)));
        EXPECT_TRUE(contents.title.ends_with("-" + std::to_string(saves - 1))) << contents.title;
        EXPECT_EQ(directory_listing(), only_document());
    }
}

#ifndef _WIN32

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

#endif

}  // namespace
}  // namespace sopa::testing
