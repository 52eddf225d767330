#pragma once

// The messages that end a save of the puzzle document: its success and its
// two failures.

#include <string>
#include <string_view>

namespace sopa {

/// Shown once the document is saved.
inline constexpr std::string_view success_message =
    "Sopa de letras generada y guardada en 'Sopa_de_Letras.docx'";

/// Shown when saving, reporting or opening the document is refused.
inline constexpr std::string_view permission_message =
    "Error: Cierra el archivo 'Sopa_de_Letras.docx' antes de volver a generarlo.";

/// Shown when saving fails otherwise (a full disk, say), with the system's
/// `reason`.
inline std::string save_failed_message(std::string_view reason) {
    return "No se pudo guardar 'Sopa_de_Letras.docx': " + std::string(reason) + ".";
}

}  // namespace sopa
