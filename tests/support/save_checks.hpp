#pragma once

// What the tests of the save and of the puzzle document's save share: the
// document's name, a file's text, the system's reasons, the events that one
// save of a small puzzle shows and asks to open, and the two kinds of
// temporary file.

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "document/puzzle_document.hpp"
#include "save/atomic_file.hpp"
#include "support/docx_reader.hpp"
#include "support/recording_desktop.hpp"

namespace sopa::testing {

/// The document's name, as each save names it.
inline const std::string target(doc_name);

/// Writes `text` as the whole content of the file `path`.
inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

/// The system's reason for `error`, as saving reports it.
inline std::string reason(int error) {
    return std::generic_category().message(error);
}

/// The events of a RecordingDesktop for the success message, the refusal and
/// the opening of the document.
inline const std::string shown_success = "message: " + std::string(success_message);
inline const std::string shown_refusal = "message: " + std::string(permission_message);
inline const std::string opened = "open: " + target;

/// Saves a 3 × 3 puzzle titled "Nueva" in the working folder through `desktop`.
inline void save_puzzle(RecordingDesktop& desktop) {
    const Grid grid(3, Row(3, U'Z'));
    save_word_search_to_word(grid, {U"SOL", U"MAR"}, U"Nueva", desktop.services());
}

/// What one save_puzzle showed and asked to open, one event a line.
inline std::string save_puzzle_events() {
    RecordingDesktop desktop;
    save_puzzle(desktop);
    std::string text;
    for (const auto& event : desktop.events) {
        text += event + "\n";
    }
    return text;
}

/// The title of the document saved in the working folder.
inline std::string saved_title() {
    const auto parts = read_package(read_file(target));
    return text_of(parse_xml(parts.at("word/document.xml"))->select_node("//w:body/w:p").node());
}

/// Both kinds of temporary file, and the name of each for a trace.
inline constexpr TemporaryFile both_kinds[] = {TemporaryFile::unnamed_where_possible,
                                               TemporaryFile::named};
inline const char* kind_name(TemporaryFile kind) {
    return kind == TemporaryFile::named ? "named temporary file" : "unnamed temporary file";
}

}  // namespace sopa::testing
