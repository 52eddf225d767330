// The puzzle document's save: the document replaced in the working folder,
// then the success message, then the opening; a refused opening reported
// with the permission message, another failure of the save with its reason,
// any other failure passed to the caller. The save itself is tested in
// tests/save.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/puzzle_document.hpp"
#include "support/outcomes.hpp"
#include "support/recording_desktop.hpp"
#include "support/save_checks.hpp"
#include "support/scratch_dir.hpp"

namespace sopa {
namespace {

namespace fs = std::filesystem;
using namespace testing;  // sopa::testing: the scratch folder and the save's checks

TEST(SaveWordSearch, ReplacesTheDocumentThenReportsThenOpensIt) {
    ScratchDir scratch;
    write_text(target, "the previous document");
    RecordingDesktop desktop;
    save_puzzle(desktop);
    EXPECT_EQ(desktop.events, (std::vector<std::string>{shown_success, opened}));
    EXPECT_EQ(saved_title(), "Nueva");
    EXPECT_EQ(directory_listing(), std::vector<std::string>{target});
}

TEST(SaveWordSearch, WritesIntoTheCurrentWorkingDirectory) {
    ScratchDir scratch;
    fs::create_directory("elsewhere");
    fs::current_path("elsewhere");
    RecordingDesktop desktop;
    save_puzzle(desktop);
    EXPECT_TRUE(fs::exists(scratch.path() / "elsewhere" / target));
    EXPECT_FALSE(fs::exists(scratch.path() / target));
}

TEST(SaveWordSearch, RefusedOpeningComesAfterTheSuccessMessageAndIsReported) {
    ScratchDir scratch;
    RecordingDesktop desktop;
    desktop.on_open = [](const fs::path&) { throw PermissionDenied("Permission denied"); };
    EXPECT_NO_THROW(save_puzzle(desktop));
    EXPECT_EQ(desktop.events, (std::vector<std::string>{shown_success, opened, shown_refusal}));
    EXPECT_EQ(saved_title(), "Nueva");
}

TEST(SaveWordSearch, OtherSaveFailuresAreReportedWithTheSystemsReason) {
    // A folder where the document should be: no file to close, so not the
    // permission message (Windows refuses it as access denied).
    ScratchDir scratch;
    fs::create_directory(target);
    RecordingDesktop desktop;
    EXPECT_NO_THROW(save_puzzle(desktop));
    EXPECT_EQ(desktop.events,
              std::vector<std::string>{"message: " + std::string(save_failed_prefix) +
                                       reason(EISDIR) + "."});
    EXPECT_EQ(directory_listing(), std::vector<std::string>{target});
}

TEST(SaveWordSearch, OtherFailuresPassToTheCaller) {
    ScratchDir scratch;
    RecordingDesktop desktop;
    desktop.on_open = [](const fs::path&) { throw std::runtime_error("no desktop"); };
    EXPECT_THROW(save_puzzle(desktop), std::runtime_error);
    EXPECT_EQ(desktop.events, (std::vector<std::string>{shown_success, opened}));
}

}  // namespace
}  // namespace sopa
