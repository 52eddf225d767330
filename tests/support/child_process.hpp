#pragma once

// A helper program of the tests, built beside them, run as a process of its
// own: its pipes, its end with a bound on the wait, its exit code. The same
// calls on POSIX (child_process_unix.cpp) and Windows (child_process_win.cpp).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sopa::testing {

/// How a child process ended.
struct ChildExit {
    bool killed = false;  // by kill()
    int code = 0;         // its exit code, when it was not killed
};

/// A helper program started from the test program's own folder, in the
/// working directory, with pipes to its standard input and output; its
/// standard error is the test's. Killed, if still running, on destruction.
class ChildProcess {
  public:
    /// Starts `program` (its name without ".exe") with `arguments` (UTF-8).
    /// Throws std::runtime_error when it cannot be started.
    ChildProcess(std::string_view program, const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// The next line it printed, without its line end; "" once its output
    /// has ended.
    std::string read_line();
    /// Ends its standard input.
    void close_input();
    /// Kills it at once, as a power cut or the task manager would.
    void kill();
    /// Waits at most `limit` for its end: how it ended, or nothing while it
    /// still runs.
    std::optional<ChildExit> wait(std::chrono::milliseconds limit);

  private:
    struct Native;  // the system's handles, in each system's file

    // Appends what it printed next to pending_; false once its output ended.
    bool read_more();

    std::unique_ptr<Native> native_;
    std::string pending_;
};

}  // namespace sopa::testing
