#pragma once

// The puzzle document's fixed names: its file's and the program's, as its
// properties record it.

#include <string_view>

namespace sopa {

/// The fixed name of the puzzle document, relative to the working directory.
inline constexpr std::string_view doc_name = "Sopa_de_Letras.docx";

/// The program's name, as the document's properties record the application
/// that made it.
inline constexpr std::u32string_view application_name = U"Generador de Sopa de Letras";

}  // namespace sopa
