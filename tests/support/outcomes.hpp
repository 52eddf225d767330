#pragma once

// The texts a request can end in, spelled out here on their own so that the
// tests and fuzz targets check the program's words, not its constants.

#include <string>
#include <string_view>

namespace sopa::testing {

inline constexpr std::string_view empty_fields_text =
    "Por favor, rellena todos los campos antes de continuar.";
inline constexpr std::string_view size_text =
    "El tamaño del grid es demasiado pequeño para la cantidad de palabras. Aumenta el "
    "tamaño del grid.";
inline constexpr std::string_view invalid_value_text =
    "Asegúrate de que el tamaño del grid y el número de palabras sean números válidos.";
inline constexpr std::string_view too_large_text =
    "El tamaño del grid es demasiado grande: el máximo es 63.";
inline constexpr std::string_view success_text =
    "Sopa de letras generada y guardada en 'Sopa_de_Letras.docx'";
inline constexpr std::string_view permission_text =
    "Error: Cierra el archivo 'Sopa_de_Letras.docx' antes de volver a generarlo.";
inline constexpr std::string_view save_failed_prefix = "No se pudo guardar 'Sopa_de_Letras.docx': ";
inline constexpr std::string_view unexpected_prefix = "Error inesperado: ";
inline constexpr std::string_view document_file = "Sopa_de_Letras.docx";

/// The count message for `count` words against the declared number `declared`.
inline std::string count_text(std::string_view count, std::string_view declared) {
    return "Has ingresado " + std::string(count) + " palabras, pero especificaste " +
           std::string(declared) + ". Por favor, revisa.";
}

/// The message for a word (UTF-8) that finds no room in the grid.
inline std::string no_room_text(std::string_view word) {
    return "No hay espacio para la palabra '" + std::string(word) +
           "' en el grid. Aumenta el tamaño del grid.";
}

}  // namespace sopa::testing
