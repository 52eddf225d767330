// Saving the puzzle document: the atomic replacement, refused access, failures
// part-way through writing, and the message and opening that follow a save.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "document/atomic_file.hpp"
#include "document/puzzle_document.hpp"
#include "support/docx_reader.hpp"
#include "generation/failures.hpp"
#include "support/scratch_dir.hpp"

namespace sopa {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

const std::string target(doc_name);

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The names in the working directory, so that a leftover temporary file shows.
std::vector<std::string> directory_listing() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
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
                                   events.push_back("open: " + file.string());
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

std::string saved_title() {
    const auto parts = testing::read_package(testing::read_file(target));
    return testing::text_of(
        testing::parse_xml(parts.at("word/document.xml"))->select_node("//w:body/w:p").node());
}

// Runs `body` where the permission bits bind: root ignores them, so as root
// it runs in a child that has given its privileges up (to nobody). Returns
// what `body` returned, or the failure that escaped it.
std::string where_permissions_bind(const std::function<std::string()>& body) {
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
        std::string result;
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            result = "cannot drop privileges";
        } else {
            result = guarded();
        }
        const ssize_t ignored = ::write(channel[1], result.data(), result.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0) {
        result.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

std::string joined(const std::vector<std::string>& events) {
    std::string text;
    for (const auto& event : events) {
        text += event + "\n";
    }
    return text;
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

TEST(SaveWordSearch, RefusedSaveShowsOnlyTheErrorAndKeepsThePreviousDocument) {
    ScratchDir scratch;
    write_text(target, "the previous document");
    // The directory is open to all, so only the document's own bits refuse:
    // renaming over it would succeed, and must not.
    fs::permissions(scratch.path(), fs::perms::all);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    const std::string events = where_permissions_bind([] {
        FakeDesktop desktop;
        save_puzzle(desktop);
        return joined(desktop.events);
    });
    EXPECT_EQ(events, shown_refusal + "\n");
    EXPECT_EQ(testing::read_file(target), "the previous document");
    EXPECT_EQ(directory_listing(), std::vector<std::string>{target});
}

TEST(SaveWordSearch, RefusedDirectoryShowsOnlyTheError) {
    ScratchDir scratch;
    fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    const std::string events = where_permissions_bind([] {
        FakeDesktop desktop;
        save_puzzle(desktop);
        return joined(desktop.events);
    });
    EXPECT_EQ(events, shown_refusal + "\n");
    EXPECT_TRUE(directory_listing().empty());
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
        ScratchDir scratch;
        fs::create_directory(target);  // a document that cannot be written at all
        FakeDesktop desktop;
        try {
            save_puzzle(desktop);
            ADD_FAILURE() << "no failure";
        } catch (const save_failed& e) {
            EXPECT_STREQ(e.what(), std::strerror(EISDIR));
        }
        EXPECT_TRUE(desktop.events.empty());
    }
    {
        ScratchDir scratch;
        FakeDesktop desktop;
        desktop.on_open = [] { throw std::runtime_error("no desktop"); };
        EXPECT_THROW(save_puzzle(desktop), std::runtime_error);
        EXPECT_EQ(desktop.events, (std::vector<std::string>{shown_success, opened}));
    }
}

// A writer that writes `limit` bytes for real and then fails as a full disk.
WriteFunction failing_after(std::size_t limit) {
    auto written = std::make_shared<std::size_t>(0);
    return [written, limit](int fd, const char* data, std::size_t size) -> std::ptrdiff_t {
        if (*written >= limit) {
            errno = ENOSPC;
            return -1;
        }
        const std::ptrdiff_t n = ::write(fd, data, std::min(size, limit - *written));
        *written += static_cast<std::size_t>(std::max<std::ptrdiff_t>(n, 0));
        return n;
    };
}

TEST(AtomicFile, FailurePartWayKeepsThePreviousFileAndLeavesNoTemporary) {
    ScratchDir scratch;
    write_text(target, "the previous document");
    const std::string bytes(300000, 'x');
    try {
        replace_file_atomically(target, bytes, failing_after(100000));
        ADD_FAILURE() << "no failure";
    } catch (const save_failed& e) {
        EXPECT_STREQ(e.what(), std::strerror(ENOSPC));
    }
    EXPECT_EQ(testing::read_file(target), "the previous document");
    EXPECT_EQ(directory_listing(), std::vector<std::string>{target});
}

TEST(AtomicFile, WritesEverythingThroughShortWritesAndInterruptions) {
    ScratchDir scratch;
    std::string bytes;
    for (int i = 0; i < 20000; ++i) {
        bytes += static_cast<char>(i % 251);
    }
    int calls = 0;
    const WriteFunction stuttering = [&calls](int fd, const char* data,
                                              std::size_t size) -> std::ptrdiff_t {
        if (++calls % 5 == 0) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, std::min<std::size_t>(size, 777));
    };
    replace_file_atomically(target, bytes, stuttering);
    EXPECT_EQ(testing::read_file(target), bytes);
}

TEST(AtomicFile, WriterThatMakesNoProgressFailsInsteadOfLooping) {
    ScratchDir scratch;
    const WriteFunction stuck = [](int, const char*, std::size_t) -> std::ptrdiff_t { return 0; };
    EXPECT_THROW(replace_file_atomically(target, "bytes", stuck), save_failed);
    EXPECT_TRUE(directory_listing().empty());
}

TEST(AtomicFile, NewFileGetsTheUsualModeAndAReplacedOneKeepsItsOwn) {
    ScratchDir scratch;
    const mode_t previous_mask = ::umask(022);
    replace_file_atomically("new.docx", "a");
    replace_file_atomically("new.docx", "b");
    write_text("kept.docx", "old");
    ::chmod("kept.docx", 0640);
    replace_file_atomically("kept.docx", "new");
    ::umask(previous_mask);

    struct stat info {};
    ::stat("new.docx", &info);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    ::stat("kept.docx", &info);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(testing::read_file("new.docx"), "b");
}

TEST(AtomicFile, ImmutableTargetIsRefusedAsAPermissionFailure) {
    ScratchDir scratch;
    write_text(target, "the previous document");
    if (std::system(("chattr +i " + target + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "chattr +i is not available here";
    }
    struct Undo {
        ~Undo() { (void)std::system(("chattr -i " + target).c_str()); }
    } undo;
    try {
        replace_file_atomically(target, "new");
        ADD_FAILURE() << "no failure";
    } catch (const permission_denied& e) {
        EXPECT_STREQ(e.what(), std::strerror(EPERM));
    }
    EXPECT_EQ(testing::read_file(target), "the previous document");
    EXPECT_EQ(directory_listing(), std::vector<std::string>{target});
}

}  // namespace
}  // namespace sopa
