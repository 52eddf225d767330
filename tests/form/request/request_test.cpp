#include "form/request/request.hpp"

#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "document/puzzle_document.hpp"
#include "generation/failures.hpp"
#include "generation/grid.hpp"
#include "save/atomic_file.hpp"
#include "support/docx_reader.hpp"
#include "support/outcomes.hpp"
#include "support/recording_desktop.hpp"
#include "support/scratch_dir.hpp"
#include "support/scripted_source.hpp"

namespace sopa {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::Draw;
using testing::ScratchDir;
using testing::ScriptedSource;
using Messages = std::vector<std::string>;

const std::string empty_fields(testing::empty_fields_text);
const std::string too_small(testing::size_text);
const std::string too_large(testing::too_large_text);
const std::string invalid(testing::invalid_value_text);
const std::string saved(testing::success_text);
const std::string forty_digits = "1234567890123456789012345678901234567890";
using testing::count_text;

// The main part of the saved document, or nothing when it cannot be read.
std::optional<std::string> saved_document_xml() {
    try {
        return testing::read_package(testing::read_file(std::string(doc_name)))
            .at("word/document.xml");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// One press in a scratch directory, with the message box and the desktop's
// file opening recorded.
class Request : public ::testing::Test {
  protected:
    void press(const FormValues& values, RandomSource& random) {
        EXPECT_NO_THROW(handle_generate_request(values, desktop, random));
    }
    void press(const QString& title, const QString& side, const QString& count,
               const QString& words, RandomSource& random) {
        press({.title = title, .grid_size = side, .num_words = count, .words = words}, random);
    }
    void press(const QString& side, const QString& count, const QString& words) {
        ScriptedSource random;
        press(u"Animales"_s, side, count, words, random);
    }
    bool document_written() const { return std::filesystem::exists(std::string(doc_name)); }
    // A run's outcome: the success message, the open request, the document.
    void expect_document_written() {
        EXPECT_EQ(messages, Messages{saved});
        EXPECT_EQ(opened, std::vector<std::filesystem::path>{std::string(doc_name)});
        EXPECT_TRUE(saved_document_xml().has_value());
    }

    ScratchDir scratch;
    testing::RecordingDesktop recorder;
    Messages& messages = recorder.messages;
    std::vector<std::filesystem::path>& opened = recorder.opened;
    DesktopServices desktop = recorder.services();
};

// A request and its outcome: one message of the form and nothing written, or
// a run whose words (by their lengths, in order) reach placement.
struct RequestCase {
    const char* name;
    QString title, side, count, words;
    std::optional<std::string> message;  // none: a run that writes the document
    std::size_t run_side = 0;
    std::vector<std::size_t> word_lengths = {};
    std::vector<std::string> word_texts = {};  // as they must stand in the document
    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

class RequestExample : public Request, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestExample, ShowsItsMessageOrRunsWithItsWords) {
    const RequestCase& c = GetParam();
    // A run lays word i along row i from column 0, so every placement
    // succeeds at once and its draws give the word's length.
    std::vector<std::int64_t> script;
    for (std::size_t i = 0; i < c.word_lengths.size(); ++i) {
        script.insert(script.end(), {0, static_cast<std::int64_t>(i), 0});
    }
    ScriptedSource random(script);
    press(c.title, c.side, c.count, c.words, random);
    if (c.message) {
        EXPECT_EQ(messages, Messages{*c.message});
        EXPECT_TRUE(opened.empty());
        EXPECT_FALSE(document_written());
        return;
    }
    expect_document_written();
    std::vector<Draw> placement;
    const auto side = static_cast<std::int64_t>(c.run_side);
    for (const std::size_t length : c.word_lengths) {
        placement.insert(placement.end(), {{Draw::Kind::choice, 0, 2},
                                           {Draw::Kind::number, 0, side - 1},
                                           {Draw::Kind::number, 0, side - std::int64_t(length)}});
    }
    ASSERT_GE(random.draws().size(), placement.size());
    EXPECT_EQ(std::vector<Draw>(random.draws().begin(),
                                random.draws().begin() + std::ptrdiff_t(placement.size())),
              placement);
    const std::optional<std::string> xml = saved_document_xml();
    ASSERT_TRUE(xml.has_value());
    std::size_t at = 0;
    for (const std::string& text : c.word_texts) {
        at = xml->find('>' + text + '<', at);
        EXPECT_NE(at, std::string::npos) << text << " missing or out of order";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, RequestExample,
    ::testing::Values(
        RequestCase{"empty title before bad side", u""_s, u"abc"_s, u"3"_s, u"gato"_s,
                    empty_fields},
        RequestCase{"all empty", u""_s, u""_s, u""_s, u""_s, empty_fields},
        RequestCase{"empty words", u"Animales"_s, u"10"_s, u"1"_s, u""_s, empty_fields},
        RequestCase{"space side", u"Animales"_s, u" "_s, u"1"_s, u"gato"_s, invalid},
        RequestCase{"bad side before count check", u"Animales"_s, u"x"_s, u"3"_s, u"a,b"_s,
                    invalid},
        RequestCase{"bad count before count check", u"Animales"_s, u"10"_s, u"x"_s, u"a,b"_s,
                    invalid},
        RequestCase{"count differs", u"Animales"_s, u"10"_s, u"3"_s, u"gato,perro"_s,
                    count_text("2", "3")},
        RequestCase{"count before size", u"Animales"_s, u"2"_s, u"3"_s, u"a,b"_s,
                    count_text("2", "3")},
        RequestCase{"count before upper bound", u"Animales"_s, u"100"_s, u"3"_s, u"a,b"_s,
                    count_text("2", "3")},
        RequestCase{"side below count", u"Animales"_s, u"2"_s, u"3"_s, u"a,b,c"_s, too_small},
        RequestCase{"side zero", u"Animales"_s, u"0"_s, u"1"_s, u"a"_s, too_small},
        RequestCase{"side negative", u"Animales"_s, u"-5"_s, u"1"_s, u"a"_s, too_small},
        RequestCase{"plus count", u"Animales"_s, u"10"_s, u"+5"_s, u"a,b,c,d"_s,
                    count_text("4", "5")},
        RequestCase{"negative count", u"Animales"_s, u"10"_s, u"-3"_s, u"a"_s,
                    count_text("1", "-3")},
        RequestCase{"zero count", u"Animales"_s, u"10"_s, u"0"_s, u"a"_s, count_text("1", "0")},
        RequestCase{"side above bound", u"Animales"_s, u"64"_s, u"1"_s, u"a"_s, too_large},
        RequestCase{"word longer than side", u"Animales"_s, u"3"_s, u"3"_s, u"sol,gato,mar"_s,
                    invalid},
        RequestCase{"sharp s grows past side", u"Animales"_s, u"6"_s, u"1"_s, u"straße"_s, invalid},
        RequestCase{"sharp s fits side",
                    u"Animales"_s,
                    u"7"_s,
                    u"1"_s,
                    u"straße"_s,
                    std::nullopt,
                    7,
                    {7},
                    {"Animales", "STRASSE"}},
        RequestCase{"trimmed and upper cased",
                    u"Animales"_s,
                    u"10"_s,
                    u"3"_s,
                    u" gato , Perro ,SOL"_s,
                    std::nullopt,
                    10,
                    {4, 5, 3},
                    {"Animales", "GATO", "PERRO", "SOL"}},
        RequestCase{"trailing comma gives empty word",
                    u"Animales"_s,
                    u"10"_s,
                    u"3"_s,
                    u"a,b,"_s,
                    std::nullopt,
                    10,
                    {1, 1, 0}},
        RequestCase{"double comma gives empty word",
                    u"Animales"_s,
                    u"10"_s,
                    u"3"_s,
                    u"ab,,cd"_s,
                    std::nullopt,
                    10,
                    {2, 0, 2},
                    {"AB", "CD"}},
        RequestCase{"ligature and tilde",
                    u"Animales"_s,
                    u"10"_s,
                    u"2"_s,
                    u"\uFB01n,ñandú"_s,
                    std::nullopt,
                    10,
                    {3, 5},
                    {"FIN", "ÑANDÚ"}},
        RequestCase{"full width comma cuts nothing",
                    u"Animales"_s,
                    u"5"_s,
                    u"1"_s,
                    u"a\uFF0Cb"_s,
                    std::nullopt,
                    5,
                    {3},
                    {"A\uFF0CB"}},
        RequestCase{"one space is one empty word",
                    u"Animales"_s,
                    u"1"_s,
                    u"1"_s,
                    u" "_s,
                    std::nullopt,
                    1,
                    {0}},
        RequestCase{"side equal to count",
                    u"Animales"_s,
                    u"3"_s,
                    u"3"_s,
                    u"a,b,c"_s,
                    std::nullopt,
                    3,
                    {1, 1, 1}},
        RequestCase{"leading zeros in count",
                    u"Animales"_s,
                    u"7"_s,
                    u"007"_s,
                    u"uno,dos,tres,cua,cin,sei,sie"_s,
                    std::nullopt,
                    7,
                    {3, 3, 4, 3, 3, 3, 3}},
        RequestCase{"side at bound", u"Animales"_s, u"63"_s, u"1"_s, u"a"_s, std::nullopt, 63, {1}},
        RequestCase{"spaces only title", u"   "_s, u"4"_s, u"1"_s, u"sol"_s, std::nullopt, 4, {3}},
        // A lone surrogate in the title or a word stands as U+FFFD, one code point.
        RequestCase{"lone surrogates",
                    QString(QChar(0xDC00)) + u"T"_s,
                    u"4"_s,
                    u"1"_s,
                    u"a"_s + QChar(0xD800),
                    std::nullopt,
                    4,
                    {2},
                    {"\uFFFDT", "A\uFFFD"}}));

// The count is read by the whole-number reader (its forms are tested with
// it): a padded form, a refused one and one past any machine integer show
// that the message carries the value read.
struct NumberCase {
    QString text;
    std::string message;
    friend void PrintTo(const NumberCase& c, std::ostream* os) {
        *os << '\'' << c.text.toStdString() << '\'';
    }
};

class NumberForm : public Request, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberForm, ReadsAsTheCountMessageShows) {
    press(u"10"_s, GetParam().text, u"a"_s);
    EXPECT_EQ(messages, Messages{GetParam().message});
    EXPECT_FALSE(document_written());
}

INSTANTIATE_TEST_SUITE_P(Forms, NumberForm,
                         ::testing::Values(NumberCase{u" +0_12 "_s, count_text("1", "12")},
                                           NumberCase{u"12.0"_s, invalid},
                                           NumberCase{QString::fromStdString("-" + forty_digits),
                                                      count_text("1", "-" + forty_digits)}));

TEST_F(Request, FortyDigitSideMeetsTheBound) {
    press(QString::fromStdString(forty_digits), u"1"_s, u"a"_s);
    EXPECT_EQ(messages, Messages{too_large});
    messages.clear();
    press(QString::fromStdString("-" + forty_digits), u"1"_s, u"a"_s);
    EXPECT_EQ(messages, Messages{too_small});
    EXPECT_FALSE(document_written());
}

TEST_F(Request, FailedRunLeavesTheExistingDocumentUntouched) {
    std::ofstream(std::string(doc_name), std::ios::binary) << "earlier puzzle";
    press(u"3"_s, u"3"_s, u"sol,gato,mar"_s);
    EXPECT_EQ(messages, Messages{invalid});
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(testing::read_file(std::string(doc_name)), "earlier puzzle");
}

TEST_F(Request, SuccessfulRunReplacesTheExistingDocument) {
    std::ofstream(std::string(doc_name), std::ios::binary) << "earlier puzzle";
    press(u"4"_s, u"1"_s, u"sol"_s);
    expect_document_written();
}

TEST_F(Request, SideTwoWithTwoWordsSucceedsOnEveryPress) {
    ScriptedSource random;
    for (int i = 0; i < 200; ++i) {
        messages.clear();
        opened.clear();
        std::filesystem::remove(std::string(doc_name));
        press(u"Animales"_s, u"2"_s, u"2"_s, u"ab,cd"_s, random);
        ASSERT_EQ(messages, Messages{saved}) << "press " << i;
        ASSERT_TRUE(document_written()) << "press " << i;
    }
}

// One try of side 2 with AB then a second word whose every attempt fails: AB
// takes the diagonal and leaves only cells on no allowed line, and the second
// word's random attempts (all horizontal at row 0) come before the room check.
std::vector<std::int64_t> blocked_try() {
    std::vector<std::int64_t> script{2, 0, 0};
    for (int attempt = 0; attempt < attempts_before_room_check; ++attempt) {
        script.insert(script.end(), {0, 0, 0});
    }
    return script;
}

TEST_F(Request, WordWithNoRoomInEveryTryIsReported) {
    std::ofstream(std::string(doc_name), std::ios::binary) << "earlier puzzle";
    std::vector<std::int64_t> script;
    for (int attempt = 0; attempt < generation_tries; ++attempt) {
        const std::vector<std::int64_t> one = blocked_try();
        script.insert(script.end(), one.begin(), one.end());
    }
    ScriptedSource random(script);
    press(u"Animales"_s, u"2"_s, u"2"_s, u"ab,ñd"_s, random);
    EXPECT_EQ(messages, Messages{testing::no_room_text("ÑD")});
    // Exactly 50 tries, and no filler after the last.
    EXPECT_EQ(random.remaining(), 0u);
    EXPECT_EQ(random.draws().size(), script.size());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(testing::read_file(std::string(doc_name)), "earlier puzzle");
}

TEST_F(Request, TryAfterNoRoomStartsFromBlankGrid) {
    // Try 2 lays AB along row 0 and CD along row 1, which fits only if the
    // diagonal AB of try 1 is gone (its B would block row 1).
    std::vector<std::int64_t> script = blocked_try();
    script.insert(script.end(), {0, 0, 0, 0, 1, 0});
    ScriptedSource random(script);
    press(u"Animales"_s, u"2"_s, u"2"_s, u"ab,cd"_s, random);
    expect_document_written();
    // Both words placed at once in try 2, and the full grid needs no filler.
    EXPECT_EQ(random.remaining(), 0u);
    EXPECT_EQ(random.draws().size(), script.size());
}

// Failures from inside the document writer, injected through the desktop.
struct FailureCase {
    const char* name;
    std::function<void()> fail;
    std::string message;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class WriterFailure : public Request, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WriterFailure, EndsThePressWithItsMessage) {
    desktop.open_file = [this](const std::filesystem::path& file) {
        opened.push_back(file);
        GetParam().fail();
    };
    press(u"4"_s, u"1"_s, u"sol"_s);
    EXPECT_EQ(messages, (Messages{saved, GetParam().message}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WriterFailure,
    ::testing::Values(FailureCase{"invalid value", [] { throw InvalidValue("bad"); }, invalid},
                      FailureCase{"save failed",
                                  [] { throw SaveFailed("No queda espacio en el dispositivo"); },
                                  std::string(testing::save_failed_prefix) +
                                      "No queda espacio en el dispositivo."},
                      FailureCase{"out of memory", [] { throw std::bad_alloc(); },
                                  std::string(testing::unexpected_prefix) + "std::bad_alloc"}));

TEST_F(Request, SaveFailureIsShownWithTheSystemsReason) {
    // A non-empty directory in the document's place cannot be replaced.
    std::filesystem::create_directories(std::filesystem::path(std::string(doc_name)) / "x");
    press(u"4"_s, u"1"_s, u"sol"_s);
    ASSERT_EQ(messages.size(), 1u);
    const std::string prefix(testing::save_failed_prefix);
    EXPECT_EQ(messages[0].substr(0, prefix.size()), prefix) << messages[0];
    EXPECT_GT(messages[0].size(), prefix.size() + 1);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(std::filesystem::is_directory(std::string(doc_name)));
}

}  // namespace
}  // namespace sopa
