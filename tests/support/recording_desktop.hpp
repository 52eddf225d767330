#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/puzzle_document.hpp"

namespace sopa::testing {

/// Stands in for the message box and the desktop's file opener: records every
/// message and every file it is asked to open, each in order and both in one
/// list, and refuses either when told to (a hook that throws).
class RecordingDesktop {
  public:
    RecordingDesktop() = default;
    RecordingDesktop(const RecordingDesktop&) = delete;
    RecordingDesktop& operator=(const RecordingDesktop&) = delete;

    /// The services that record here; they refer to this object, which must
    /// outlive them.
    DesktopServices services();

    /// The messages shown (UTF-8), in order.
    std::vector<std::string> messages;
    /// The files asked to be opened, in order.
    std::vector<std::filesystem::path> opened;
    /// Both in the order asked: "message: TEXT" and "open: PATH" (UTF-8).
    std::vector<std::string> events;
    /// Called once a message is recorded; throws to refuse it.
    std::function<void(const std::string& text)> on_message = [](const std::string&) {};
    /// Called once an opening is recorded; throws to refuse it.
    std::function<void(const std::filesystem::path& file)> on_open = [](const auto&) {};
};

}  // namespace sopa::testing
