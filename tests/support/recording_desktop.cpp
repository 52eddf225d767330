#include "support/recording_desktop.hpp"

#include "save/utf8_path.hpp"

namespace sopa::testing {

DesktopServices RecordingDesktop::services() {
    return DesktopServices{[this](const std::string& text) {
                               messages.push_back(text);
                               events.push_back("message: " + text);
                               on_message(text);
                           },
                           [this](const std::filesystem::path& file) {
                               opened.push_back(file);
                               events.push_back("open: " + utf8_of_path(file));
                               on_open(file);
                           }};
}

}  // namespace sopa::testing
