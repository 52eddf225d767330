#include "support/child_process.hpp"

// What reading a child's output shares across systems; starting, waiting and
// killing it are in child_process_unix.cpp and child_process_win.cpp.

#include <utility>

namespace sopa::testing {

std::string ChildProcess::read_line() {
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

}  // namespace sopa::testing
