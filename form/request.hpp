#pragma once

#include <QString>
#include <map>

#include "document/puzzle_document.hpp"
#include "generation/random_source.hpp"

namespace sopa {

/// The current texts of the form's inputs, by key: "title", "grid_size",
/// "num_words" and "words".
using FormValues = std::map<QString, QString>;

/// Handles one press of "Generar": tests the four texts in their fixed order,
/// showing one message and returning on the first that fails, else runs the
/// generation and writes the document. Messages go through desktop.show_message.
void handle_generate_request(const FormValues& values, const DesktopServices& desktop,
                             RandomSource& random = program_random_source());

}  // namespace sopa
