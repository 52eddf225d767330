#pragma once

// The program's one window, the form: its four inputs, "Generar" and "Salir",
// laid out in rows and handed to the request handling on each press.

#include <QWidget>
#include <filesystem>
#include <functional>

#include "document/puzzle_document.hpp"
#include "form/request/request.hpp"

class QCloseEvent;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace sopa {

/// Asks the desktop to open a saved file.
using FileOpener = std::function<void(const std::filesystem::path& file)>;

/// The program's one window: the four inputs of FormValues, each named (its
/// object name) as its field, "Generar", which hands their texts to the
/// request handling, and "Salir", which closes it. It never writes to its inputs.
class MainWindow : public QWidget {
    Q_OBJECT

  public:
    /// Builds the window; saved documents are handed to `open_file`.
    explicit MainWindow(FileOpener open_file, QWidget* parent = nullptr);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // The rows of the form, top to bottom, each made into `rows`.
    void add_title_row(QVBoxLayout& rows);
    void add_numbers_row(QVBoxLayout& rows);
    void add_words_rows(QVBoxLayout& rows);
    void add_buttons_row(QVBoxLayout& rows);
    void add_credit_row(QVBoxLayout& rows);

    void generate();
    FormValues values() const;

    DesktopServices desktop_;
    QLineEdit* title_;
    QLineEdit* grid_size_;
    QLineEdit* num_words_;
    QLineEdit* words_;
    QPushButton* generate_button_;
    QPushButton* exit_button_;
    bool handling_ = false;
};

/// Shows the main window with the desktop's own file opener and serves its
/// events until it is closed. Needs a QApplication.
void run_main_window();

}  // namespace sopa
