#pragma once

// Handling a press of "Generar": the four texts checked in a fixed order, each
// refusal with its one message, and the generation run that places the words,
// fills the grid and writes the document.

#include <QString>

#include "document/puzzle_document.hpp"
#include "generation/random_source.hpp"

namespace sopa {

/// The current texts of the form's four inputs, each by its key: the title,
/// the grid's side, the number of words and the words.
struct FormValues {
    QString title;
    QString grid_size;
    QString num_words;
    QString words;
};

/// The largest grid side: Word opens no table of more than 63 columns.
inline constexpr int max_grid_size = 63;

/// How many times a generation run starts again from a blank grid when a word
/// finds no free position, before the request is refused.
inline constexpr int generation_tries = 50;

/// Handles one press of "Generar": tests the four texts in their fixed order,
/// showing one message and returning on the first that fails, else runs the
/// generation and writes the document. Messages go through desktop.show_message.
void handle_generate_request(const FormValues& values, const DesktopServices& desktop,
                             RandomSource& random = program_random_source());

}  // namespace sopa
