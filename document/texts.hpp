#pragma once

// The puzzle document's fixed texts: its file name and the two messages that
// end a save.

#include <string_view>

namespace sopa {

/// The fixed name of the puzzle document, relative to the working directory.
inline constexpr std::string_view doc_name = "Sopa_de_Letras.docx";

/// Shown once the document is saved.
inline constexpr std::string_view success_message =
    "Sopa de letras generada y guardada en 'Sopa_de_Letras.docx'";

/// Shown when saving, reporting or opening the document is refused.
inline constexpr std::string_view permission_message =
    "Error: Cierra el archivo 'Sopa_de_Letras.docx' antes de volver a generarlo.";

}  // namespace sopa
