#pragma once

// The desktop through Qt: the modal message box, the request to open a saved
// document with the desktop's default application, and Qt's own texts in
// Spanish.

#include <filesystem>
#include <string>

class QCoreApplication;
class QUrl;
class QWidget;

namespace sopa {

/// Shows `text` (UTF-8) as plain text in a modal message box over `parent`,
/// captioned with the parent's window title and dismissed with "Aceptar";
/// returns once the user has dismissed it.
void show_message_box(QWidget& parent, const std::string& text);

/// The URL by which the desktop is asked to open `file`: its absolute path,
/// resolved against the working directory when relative.
QUrl desktop_url(const std::filesystem::path& file);

/// Asks the desktop to open `file`, by its absolute path, with the default
/// application for its type. The outcome is not examined.
void open_with_desktop(const std::filesystem::path& file);

/// Makes Qt's own texts (context menus, standard buttons) Spanish for
/// `application`. Returns false, leaving them as they are, when Qt's Spanish
/// translations are not installed.
bool install_spanish_translations(QCoreApplication& application);

}  // namespace sopa
