#pragma once

// What the save fault tests share: a press titled as asked, and the fixture
// that saves a previous document and checks that a refused save keeps it.

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "form/request/request.hpp"
#include "support/docx_reader.hpp"
#include "support/outcomes.hpp"
#include "support/press.hpp"
#include "support/scratch_dir.hpp"
#include "support/scripted_source.hpp"

namespace sopa::testing {

/// A press that makes a 5 × 5 puzzle of two words titled `title`.
inline FormValues press_titled(const char* title) {
    return {QString::fromUtf8(title), QStringLiteral("5"), QStringLiteral("2"),
            QStringLiteral("gato,sol")};
}

/// The listing of a folder that holds the document and nothing else.
inline std::vector<std::string> only_document() {
    return {std::string(document_file)};
}

/// A scratch folder and a scripted random source, with a previous document
/// saved on request and a second press checked against it.
class SaveFault : public ::testing::Test {
  protected:
    // Saves a first document and returns its bytes.
    std::string save_previous() {
        const PressOutcome first = press_generate(press_titled("Primera"), random_);
        EXPECT_EQ(first.messages, std::vector<std::string>{std::string(success_text)});
        return read_file(document_file);
    }

    // A second press, with another title, refused with `message`: the previous
    // document stays as it was and nothing else is left.
    void expect_refused_save(const std::string& previous, const std::string& message,
                             std::vector<std::string> listing = only_document()) {
        const PressOutcome second = press_generate(press_titled("Segunda"), random_);
        EXPECT_EQ(second.messages, std::vector<std::string>{message});
        EXPECT_TRUE(second.opened.empty());
        EXPECT_EQ(read_file(document_file), previous);
        EXPECT_EQ(directory_listing(), listing);
    }

    ScratchDir scratch_;
    ScriptedSource random_;
};

}  // namespace sopa::testing
