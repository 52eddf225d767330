#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "form/request/request.hpp"
#include "generation/random_source.hpp"

namespace sopa::testing {

/// What one press showed and asked the desktop to open.
struct PressOutcome {
    std::vector<std::string> messages;
    std::vector<std::filesystem::path> opened;
    double seconds = 0;  // how long the press took, for the record
};

/// Presses "Generar" once with `texts` through handle_generate_request, the
/// message box and the opener replaced by a RecordingDesktop, drawing from
/// `random`.
PressOutcome press_generate(const FormValues& texts, RandomSource& random);

}  // namespace sopa::testing
