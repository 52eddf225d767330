// A whole press of "Generar" with the message box and the opener replaced, in
// a scratch directory: every input ends in exactly one of the program's
// messages, the one a reference reading of the four texts calls for, or in a
// written, complete document followed by the request to open it.
//
// Input: the title, side, count and words texts, separated by the byte 0x1F.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "form/request/request.hpp"
#include "form/request/word_list.hpp"
#include "fuzz_text.hpp"
#include "support/docx_reader.hpp"
#include "support/outcomes.hpp"
#include "support/recording_desktop.hpp"
#include "support/scratch_dir.hpp"
#include "support/scripted_source.hpp"
#include "unicode/utf8.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sopa::testing;

sopa::FormValues split_fields(const std::uint8_t* data, std::size_t size) {
    std::vector<QString> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < size && fields.size() < 3; ++i) {
        if (data[i] == 0x1F) {
            fields.push_back(sopa::fuzz::qstring_from_bytes(data + start, i - start));
            start = i + 1;
        }
    }
    fields.push_back(sopa::fuzz::qstring_from_bytes(data + start, size - std::min(start, size)));
    fields.resize(4);
    return sopa::FormValues{fields[0], fields[1], fields[2], fields[3]};
}

std::string describe(const sopa::FormValues& press) {
    return "title '" + sopa::fuzz::describe(press.title) + "' side '" +
           sopa::fuzz::describe(press.grid_size) + "' count '" +
           sopa::fuzz::describe(press.num_words) + "' words '" + sopa::fuzz::describe(press.words) +
           "'";
}

// The message the checks call for, or nothing when the press reaches the run.
std::optional<std::string> expected_refusal(const sopa::FormValues& press) {
    if (press.title.isEmpty() || press.grid_size.isEmpty() || press.num_words.isEmpty() ||
        press.words.isEmpty()) {
        return std::string(empty_fields_text);
    }
    const auto side =
        sopa::fuzz::reference_whole_number(press.grid_size, sopa::fuzz::is_white_space);
    if (!side) {
        return std::string(invalid_value_text);
    }
    const auto count =
        sopa::fuzz::reference_whole_number(press.num_words, sopa::fuzz::is_white_space);
    if (!count) {
        return std::string(invalid_value_text);
    }
    const auto words = static_cast<std::int64_t>(press.words.count(QChar(u','))) + 1;
    if (sopa::whole_number_of(words) != *count) {
        return count_text(std::to_string(words), sopa::to_decimal(*count));
    }
    if (*side < *count) {
        return std::string(size_text);
    }
    if (*side > sopa::whole_number_of(sopa::max_grid_size)) {
        return std::string(too_large_text);
    }
    return std::nullopt;
}

std::string joined(const std::vector<std::string>& messages) {
    std::string out;
    for (const auto& message : messages) {
        out += "[" + message + "]";
    }
    return out.empty() ? "nothing" : out;
}

// Checks a run's outcome: the document with its success message, or the
// invalid-value message for a word longer than the side, or the no-room
// message for a word that fits the side.
void check_run(const sopa::FormValues& press, const std::vector<std::string>& messages,
               const std::vector<fs::path>& opened, const std::string& input) {
    const auto words = sopa::build_word_list(press.words);
    const auto side = static_cast<std::size_t>(std::stoi(sopa::to_decimal(
        *sopa::fuzz::reference_whole_number(press.grid_size, sopa::fuzz::is_white_space))));
    bool too_long = false;
    for (const auto& word : words) {
        too_long = too_long || word.size() > side;
    }
    const bool written = fs::exists(document_file);
    if (messages.size() != 1) {
        sopa::fuzz::finding("run ended in " + joined(messages) + " for " + input);
    }
    const std::string& message = messages.front();
    if (message == success_text) {
        if (too_long || !written || opened != std::vector<fs::path>{fs::path(document_file)}) {
            sopa::fuzz::finding("success without a proper document and opening, for " + input);
        }
        PuzzleContents contents;
        try {
            contents = read_puzzle_package(read_file(document_file));
        } catch (const package_fault& fault) {
            sopa::fuzz::finding(std::string("broken document: ") + fault.what() + ", for " + input);
        }
        const auto title = press.title.toStdU32String();
        const bool title_kept =
            !sopa::fuzz::is_plain_text(title) || contents.title == sopa::to_utf8(title);
        if (!title_kept || contents.grid.size() != side ||
            contents.word_table.size() != (words.size() + 3) / 4) {
            sopa::fuzz::finding("document does not hold the puzzle, for " + input);
        }
        return;
    }
    if (written || !opened.empty()) {
        sopa::fuzz::finding("a document or opening after " + joined(messages) + ", for " + input);
    }
    if (message == invalid_value_text && too_long) {
        return;
    }
    for (const auto& word : words) {
        if (word.size() <= side && message == no_room_text(sopa::to_utf8(word))) {
            return;
        }
    }
    sopa::fuzz::finding("run ended in " + joined(messages) + " for " + input);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static ScratchDir scratch;  // the working directory from here on
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const sopa::FormValues press = split_fields(data, size);
    const std::string input = describe(press);

    RecordingDesktop desktop;
    ScriptedSource source;
    sopa::handle_generate_request(press, desktop.services(), source);
    const std::vector<std::string>& messages = desktop.messages;
    const std::vector<fs::path>& opened = desktop.opened;

    if (const auto refusal = expected_refusal(press)) {
        if (messages != std::vector<std::string>{*refusal} || fs::exists(document_file) ||
            !opened.empty()) {
            sopa::fuzz::finding("ended in " + joined(messages) + ", expected [" + *refusal +
                                "], for " + input);
        }
    } else {
        check_run(press, messages, opened, input);
    }

    std::error_code ignored;
    fs::remove(document_file, ignored);
    if (!fs::is_empty(fs::current_path())) {
        sopa::fuzz::finding("stray files left in the working directory, for " + input);
    }
    return 0;
}
