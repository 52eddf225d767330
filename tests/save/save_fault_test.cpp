// Faults while saving lose nothing: a save killed at any moment leaves the
// previous or the new document, whole, and at most a temporary file that a
// later save removes once it is stale; two programs saving into one folder at
// once both succeed. The saving programs are sopa_save_loop (save_loop.cpp).
// A full disk, which only Linux makes here, is in save_fault_unix_test.cpp;
// refused documents and failing writes are tested with the save itself
// (atomic_file_test.cpp and its systems' files).

#include "save_fault.hpp"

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

#include "document/puzzle_document.hpp"
#include "generation/grid.hpp"
#include "save/atomic_file.hpp"
#include "save/utf8_path.hpp"
#include "support/child_process.hpp"
#include "support/docx_reader.hpp"
#include "support/outcomes.hpp"
#include "support/press.hpp"
#include "support/recording_desktop.hpp"
#include "support/scratch_dir.hpp"
#include "support/scripted_source.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sopa::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// --- the saving program ------------------------------------------------------

// sopa_save_loop (save_loop.cpp) started as a program of its own in the
// working folder, saving `count` times (0: until killed) with titles that
// start with `first`.
ChildProcess save_loop(const std::string& mode, const std::string& first, int count) {
    return ChildProcess("sopa_save_loop", {mode, first, std::to_string(count)});
}

// Long enough for a saving program to end under Wine on a busy machine.
constexpr std::chrono::minutes end_limit{2};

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

#ifdef _WIN32
bool is_whole_package(const std::string& bytes) {
    try {
        read_puzzle_package(bytes);
        return true;
    } catch (const package_fault&) {
        return false;
    }
}
#endif

}  // namespace
}  // namespace sopa::testing

namespace sopa {

// A kind of temporary file in words, as the name of its case.
void PrintTo(TemporaryFile kind, std::ostream* out) {
    *out << (kind == TemporaryFile::named ? "named" : "unnamed where possible");
}

}  // namespace sopa

namespace sopa::testing {
namespace {

class KilledSaves : public SaveFault, public ::testing::WithParamInterface<TemporaryFile> {};

TEST_P(KilledSaves, LeaveAWholeDocumentAndOnlyTemporariesALaterSaveRemoves) {
    const TemporaryFile kind = GetParam();
    const std::string mode = kind == TemporaryFile::named ? "named" : "unnamed";
    ScriptedSource letters;
    Grid grid = generate_empty_grid(30);
    fill_empty_spaces(grid, letters);
    const std::vector<std::u32string> words(30, U"PALABRA");

    // Kill within two first saves of the saving program, so that many kills
    // land inside a save. Its own first save sets the pace, from its start:
    // an emulated or busy machine runs a new program's first save many times
    // slower than a warm one. The quickest of three sets it.
    auto save_time = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 3; ++i) {
        ChildProcess pacing = save_loop(mode, "Sopa 0", 0);
        ASSERT_EQ(pacing.read_line(), "ready");
        pacing.close_input();
        ASSERT_EQ(pacing.read_line(), "saving");
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(pacing.read_line(), "saved");
        save_time = std::min(save_time, std::chrono::steady_clock::now() - start);
        pacing.kill();
        ASSERT_TRUE(pacing.wait(end_limit));
    }
    const auto window = std::chrono::duration_cast<std::chrono::microseconds>(save_time * 2);

#ifdef _WIN32
    constexpr int kills = 40;  // a program takes a tenth of a second to start under Wine
#else
    constexpr int kills = 150;
#endif
    std::mt19937 engine(20261220);
    std::uniform_int_distribution<std::int64_t> delay(0, window.count());
    std::pair<int, int> last{0, 0};
    int inside_a_save = 0;
    int while_writing = 0;
    for (int round = 1; round <= kills; ++round) {
        const std::set<std::string> before = temporary_files();
        ChildProcess saving = save_loop(mode, "Sopa " + std::to_string(round), 0);
        ASSERT_EQ(saving.read_line(), "ready");
        saving.close_input();
        ASSERT_EQ(saving.read_line(), "saving");
        std::this_thread::sleep_for(std::chrono::microseconds(delay(engine)));
        // A named temporary file of this round's in the folder just before the
        // kill: the kill strikes while it is being written.
        const std::set<std::string> writing = temporary_files();
        while_writing += writing.size() > before.size();
        saving.kill();
        const std::optional<ChildExit> end = saving.wait(end_limit);
        ASSERT_TRUE(end && end->killed) << "round " << round << ": " << saving.read_line();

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
        for (const std::string& name : after) {
            if (before.count(name)) {
                continue;
            }
            ++inside_a_save;
#ifdef _WIN32
            // Marked for deletion from just after it is made until just
            // before it is renamed, a temporary file survives a kill only in
            // those two instants: empty, or whole. One killed while it was
            // being written is gone.
            const std::string left_bytes = read_file(name);
            EXPECT_TRUE(left_bytes.empty() || is_whole_package(left_bytes))
                << "after kill " << round << ": " << left_bytes.size() << " bytes left in " << name;
#endif
        }
    }
    const std::set<std::string> left = temporary_files();
    std::cout << "[ kills    ] " << kills << " kills survived, " << while_writing
              << " struck a named temporary file being written, " << inside_a_save
              << " left a temporary file; save " << save_time / 1us << " us, kills within "
              << window.count() << " us of the start\n";
    RecordProperty("kills_survived", kills);
    RecordProperty("kills_while_writing_a_named_file", while_writing);
    RecordProperty("kills_leaving_a_temporary_file", inside_a_save);
    if (kind == TemporaryFile::named) {
        // A named file lives through the whole write: kills that struck
        // there show that the kills land inside saves.
        EXPECT_GT(while_writing, 0);
    }
    for (const std::string& name : left) {
        EXPECT_TRUE(is_temporary_name(name)) << name;
    }

    // A later save goes through and keeps what is left while it is young
    // enough to be a save in progress...
    RecordingDesktop recorder;
    save_word_search_to_word(grid, words, U"Sopa final", recorder.services());
    EXPECT_EQ(recorder.messages, std::vector<std::string>{std::string(success_text)});
    EXPECT_EQ(read_puzzle_package(read_file(document_file)).title, "Sopa final");
    EXPECT_EQ(temporary_files(), left);

    // ... and removes it once it is stale, leaving nothing but the document.
    for (const std::string& name : left) {
        fs::last_write_time(name, fs::file_time_type::clock::now() - stale_temporary_age - 1min);
    }
    save_word_search_to_word(grid, words, U"Sopa final", recorder.services());
    EXPECT_EQ(directory_listing(), only_document());
}

INSTANTIATE_TEST_SUITE_P(SaveFault, KilledSaves,
                         ::testing::Values(TemporaryFile::unnamed_where_possible,
                                           TemporaryFile::named));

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
        ChildProcess first = save_loop(row.mode, "Programa 1", saves);
        ChildProcess second = save_loop(row.mode, "Programa 2", saves);
        ASSERT_EQ(first.read_line(), "ready");
        ASSERT_EQ(second.read_line(), "ready");
        first.close_input();
        second.close_input();
        EXPECT_EQ(first.read_line(), "saving");
        EXPECT_EQ(second.read_line(), "saving");
        EXPECT_EQ(first.read_line(), "ok");
        EXPECT_EQ(second.read_line(), "ok");
        for (ChildProcess* saving : {&first, &second}) {
            const std::optional<ChildExit> end = saving->wait(end_limit);
            ASSERT_TRUE(end);
            EXPECT_FALSE(end->killed);
            EXPECT_EQ(end->code, 0);
        }

        PuzzleContents contents;
        ASSERT_NO_THROW(contents = read_puzzle_package(read_file(document_file)));
        EXPECT_TRUE(contents.title.ends_with("-" + std::to_string(saves - 1))) << contents.title;
        EXPECT_EQ(directory_listing(), only_document());
    }
}

}  // namespace
}  // namespace sopa::testing
