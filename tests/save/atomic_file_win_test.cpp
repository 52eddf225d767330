// The save on Windows (atomic_file_win.cpp): a read-only document refused by
// its attribute, the temporary file hidden, the attributes and creation time
// that a replaced document hands on, and a document that another program
// holds open refused.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "save/atomic_file.hpp"
#include "save/utf8_path.hpp"
#include "support/child_process.hpp"
#include "support/save_checks.hpp"
#include "support/scratch_dir.hpp"
#include "windows/windows_handle.hpp"

namespace sopa {
namespace {

namespace fs = std::filesystem;
using namespace testing;  // sopa::testing: the scratch folder and the save's checks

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

}  // namespace
}  // namespace sopa
