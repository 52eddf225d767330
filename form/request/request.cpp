#include "form/request/request.hpp"

#include <QList>
#include <string>
#include <vector>

#include "form/request/whole_number.hpp"
#include "form/request/word_list.hpp"
#include "generation/failures.hpp"
#include "generation/grid.hpp"
#include "unicode/utf8.hpp"

namespace sopa {
namespace {

const std::string empty_fields_message = "Por favor, rellena todos los campos antes de continuar.";
const std::string size_message =
    "El tamaño del grid es demasiado pequeño para la cantidad de palabras. Aumenta el tamaño "
    "del grid.";
const std::string too_large_message =
    "El tamaño del grid es demasiado grande: el máximo es " + std::to_string(max_grid_size) + ".";
const std::string invalid_value_message =
    "Asegúrate de que el tamaño del grid y el número de palabras sean números válidos.";

std::string count_message(const WholeNumber& count, const WholeNumber& declared) {
    return "Has ingresado " + to_decimal(count) + " palabras, pero especificaste " +
           to_decimal(declared) + ". Por favor, revisa.";
}

std::string no_room_message(const std::u32string& word) {
    return "No hay espacio para la palabra '" + to_utf8(word) +
           "' en el grid. Aumenta el tamaño del grid.";
}

std::u32string code_points_of(const QString& text) {
    const QList<uint> code_points = text.toUcs4();
    return {code_points.begin(), code_points.end()};
}

// The value of a number already known to lie between 1 and max_grid_size.
std::size_t small_value(const WholeNumber& number) {
    std::size_t value = 0;
    for (const char digit : number.digits) {
        value = value * 10 + static_cast<std::size_t>(digit - '0');
    }
    return value;
}

// The generation run. A word that finds no free position leaves no way
// forward in that grid, so the run starts again from a blank one; a word
// longer than the side raises InvalidValue, which no retry can cure.
void run_generation(std::size_t side, const std::vector<std::u32string>& words,
                    const std::u32string& title, const DesktopServices& desktop,
                    RandomSource& random) {
    for (int attempt = 1;; ++attempt) {
        Grid grid = generate_empty_grid(side);
        try {
            for (const std::u32string& word : words) {
                place_word_in_grid(grid, word, random);
            }
        } catch (const NoRoom& failure) {
            if (attempt == generation_tries) {
                desktop.show_message(no_room_message(failure.word()));
                return;
            }
            continue;
        }
        fill_empty_spaces(grid, random);
        save_word_search_to_word(grid, words, title, desktop);
        return;
    }
}

// Steps after the emptiness test: reading, checks and the generation run.
void handle_filled_request(const QString& title, const QString& side_text,
                           const QString& count_text, const QString& words_text,
                           const DesktopServices& desktop, RandomSource& random) {
    const std::u32string title_text = code_points_of(title);
    const WholeNumber side = read_whole_number(side_text);
    const WholeNumber declared = read_whole_number(count_text);
    // The list has one word more than the text has commas. Counting them first
    // spares a hostile text (ten million commas) from being cut up, only to be
    // refused: building the list can neither fail nor show anything.
    const WholeNumber count =
        whole_number_of(static_cast<std::int64_t>(words_text.count(u',')) + 1);
    if (count != declared) {
        desktop.show_message(count_message(count, declared));
        return;
    }
    if (side < declared) {
        desktop.show_message(size_message);
        return;
    }
    if (side > whole_number_of(max_grid_size)) {
        desktop.show_message(too_large_message);
        return;
    }
    const std::vector<std::u32string> words = build_word_list(words_text);
    run_generation(small_value(side), words, title_text, desktop, random);
}

}  // namespace

void handle_generate_request(const FormValues& values, const DesktopServices& desktop,
                             RandomSource& random) {
    const auto& [title, side_text, count_text, words_text] = values;
    if (title.isEmpty() || side_text.isEmpty() || count_text.isEmpty() || words_text.isEmpty()) {
        desktop.show_message(empty_fields_message);
        return;
    }
    // Every failure that the steps do not report themselves (the save reports
    // its own) ends the press here with a message, so that control goes back
    // to the window: none may cross the toolkit's event loop.
    try {
        handle_filled_request(title, side_text, count_text, words_text, desktop, random);
    } catch (const InvalidValue&) {
        desktop.show_message(invalid_value_message);
    } catch (const std::exception& failure) {
        desktop.show_message(std::string("Error inesperado: ") + failure.what());
    }
}

}  // namespace sopa
