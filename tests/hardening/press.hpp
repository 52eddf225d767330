#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "document/puzzle_document.hpp"
#include "support/scripted_source.hpp"

namespace sopa::testing {

/// The four texts of one press of "Generar".
struct PressTexts {
    QString title, grid_size, num_words, words;
};

/// What one press showed and asked the desktop to open.
struct PressOutcome {
    std::vector<std::string> messages;
    std::vector<std::filesystem::path> opened;
    double seconds = 0;  // how long the press took, for the record
};

/// Presses "Generar" once with `texts` through handle_generate_request, the
/// message box and the opener replaced by recorders, drawing from `random`.
PressOutcome press_generate(const PressTexts& texts, RandomSource& random);

}  // namespace sopa::testing
