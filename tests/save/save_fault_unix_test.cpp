// The save's faults that only Linux can make: a full disk (a small tmpfs in a
// mount namespace of the test's own) and a write refused by the file size
// limit keep the previous document and end in the save's message.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "save_fault.hpp"
#include "support/docx_reader.hpp"
#include "support/outcomes.hpp"
#include "support/press.hpp"
#include "support/scratch_dir.hpp"

namespace sopa::testing {
namespace {

namespace fs = std::filesystem;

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
            // The scratch folder is left as it was.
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

// A file size limit fails a write (EFBIG) as a full disk does (ENOSPC), and
// needs no mount: it runs where no tmpfs can be mounted.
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
        GTEST_SKIP() << "no full disk can be made here: no tmpfs (" << *disk.failure()
                     << "); FileSizeLimitKeepsThePreviousDocument fails a write the same way";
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

// A write refused by the file size limit, run everywhere, also where the full
// disk above cannot be made.
TEST_F(SaveFault, FileSizeLimitKeepsThePreviousDocument) {
    const std::string previous = save_previous();
    const FileSizeLimit limit(previous.size() / 2);
    expect_refused_save(previous, save_failed_text(std::strerror(EFBIG)));
}

}  // namespace
}  // namespace sopa::testing
