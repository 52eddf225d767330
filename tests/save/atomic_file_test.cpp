// The atomic save on every system (atomic_file.cpp): a failure part way
// keeps the previous file and leaves no temporary one, short writes and
// interruptions are written through, a writer that makes no progress fails,
// and a save removes only its own stale temporary files. Each system's own
// steps are tested beside it (atomic_file_unix_test.cpp,
// atomic_file_win_test.cpp); the faults that need processes of their own
// (killed and simultaneous saves, a full disk) in save_fault_test.cpp.

#include "save/atomic_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/save_checks.hpp"
#include "support/scratch_dir.hpp"
#ifdef _WIN32
#include <windows.h>

#include "windows/windows_handle.hpp"
#endif

namespace sopa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing;  // sopa::testing: the scratch folder and the save's checks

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
        } catch (const SaveFailed& e) {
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
    EXPECT_THROW(replace_file_atomically(target, "bytes", stuck), SaveFailed);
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
