// Child processes on Unix (POSIX alone): posix_spawn with two pipes, waitpid and SIGKILL.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/child_process.hpp"

namespace sopa::testing {

namespace fs = std::filesystem;

struct ChildProcess::Native {
    int input = -1;
    int output = -1;
    pid_t child = -1;
    bool ended = false;
};

namespace {

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A pipe whose ends are closed on exec, as POSIX makes it (pipe2 is not in
// every Unix). The test programs start their children from one thread, so no
// other start can take the ends between the two calls.
int open_pipe(int (&ends)[2]) {
    if (::pipe(ends) != 0) {
        return -1;
    }
    for (const int end : ends) {
        if (::fcntl(end, F_SETFD, FD_CLOEXEC) != 0) {
            const int error = errno;
            ::close(ends[0]);
            ::close(ends[1]);
            errno = error;
            return -1;
        }
    }
    return 0;
}

}  // namespace

ChildProcess::ChildProcess(std::string_view program, const std::vector<std::string>& arguments)
    : native_(std::make_unique<Native>()) {
    int input[2];
    int output[2];
    if (open_pipe(input) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    if (open_pipe(output) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    const std::string path =
        (fs::read_symlink("/proc/self/exe").parent_path() / std::string(program)).string();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const int failed =
        ::posix_spawn(&native_->child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    native_->input = input[1];
    native_->output = output[0];
    if (failed != 0) {
        close_fd(native_->input);
        close_fd(native_->output);
        throw std::runtime_error("cannot start " + path + ": " + std::strerror(failed));
    }
}

ChildProcess::~ChildProcess() {
    if (!native_->ended) {
        ::kill(native_->child, SIGKILL);
        ::waitpid(native_->child, nullptr, 0);
    }
    close_fd(native_->input);
    close_fd(native_->output);
}

bool ChildProcess::read_more() {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(native_->output, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (got <= 0) {
        return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

void ChildProcess::close_input() {
    close_fd(native_->input);
}

void ChildProcess::kill() {
    if (::kill(native_->child, SIGKILL) != 0) {
        throw std::runtime_error(std::string("kill: ") + std::strerror(errno));
    }
}

std::optional<ChildExit> ChildProcess::wait(std::chrono::milliseconds limit) {
    // waitpid has no time-out: poll it, briefly at first.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    constexpr std::chrono::microseconds longest_pause = std::chrono::milliseconds(20);
    for (std::chrono::microseconds pause(50);; pause = std::min(pause * 2, longest_pause)) {
        int status = 0;
        const pid_t waited = ::waitpid(native_->child, &status, WNOHANG);
        if (waited == native_->child) {
            native_->ended = true;
            if (WIFSIGNALED(status)) {
                return ChildExit{WTERMSIG(status) == SIGKILL, 128 + WTERMSIG(status)};
            }
            return ChildExit{false, WEXITSTATUS(status)};
        }
        if (waited < 0 && errno != EINTR) {
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace sopa::testing
