#include "form/window/main_window.hpp"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "form/window/qt_desktop.hpp"

namespace sopa {
namespace {

using namespace Qt::Literals::StringLiterals;

// Widths are given in characters of the widget's own font, so that they
// follow the font and the screen's density. A character is the font's average
// width, but no narrower than its widest digit, so that a three-character
// input shows any three digits. Advances are summed unrounded and rounded up
// once: rounding each one down would lose a pixel every few characters.
int characters(const QWidget& widget, int count) {
    const QFontMetricsF metrics(widget.font());
    qreal character = metrics.averageCharWidth();
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        character = std::max(character, metrics.horizontalAdvance(QChar(digit)));
    }
    return static_cast<int>(std::ceil(count * character));
}

// A label at least `width` characters wide; a longer text widens it rather
// than being cut.
QLabel* label(const QString& text, int width, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    if (width > 0) {
        result->setMinimumWidth(characters(*result, width));
    }
    return result;
}

QLineEdit* input(const QString& key, QLabel* label, QWidget* parent) {
    auto* result = new QLineEdit(parent);
    result->setObjectName(key);
    // QLineEdit cuts its text at 32,767 characters by default, silently; a
    // pasted text of any length is taken whole.
    result->setMaxLength(std::numeric_limits<int>::max());
    // The buddy gives the input its label as its accessible name.
    label->setBuddy(result);
    return result;
}

// The line edit's own margins and frame around its text, and the text cursor
// after it: without the cursor's width a text that fills the rest would scroll
// by that much, its first letter cut.
int frame_width(const QLineEdit& edit) {
    constexpr int hinted_characters = 17;  // QLineEdit's size hint holds 17 'x'.
    return edit.sizeHint().width() -
           hinted_characters * QFontMetrics(edit.font()).horizontalAdvance(u'x') +
           edit.style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, &edit);
}

void set_fixed_characters(QLineEdit& edit, int count) {
    edit.setFixedWidth(frame_width(edit) + characters(edit, count));
}

void set_minimum_characters(QLineEdit& edit, int count) {
    edit.setMinimumWidth(frame_width(edit) + characters(edit, count));
}

QHBoxLayout* row(QVBoxLayout& rows) {
    auto* result = new QHBoxLayout;
    rows.addLayout(result);
    return result;
}

}  // namespace

MainWindow::MainWindow(FileOpener open_file, QWidget* parent) : QWidget(parent) {
    setWindowTitle(u"Generador de Sopa de Letras"_s);
    desktop_.show_message = [this](const std::string& text) { show_message_box(*this, text); };
    desktop_.open_file = std::move(open_file);

    // Widgets are made in layout order, which is also the focus order.
    auto* rows = new QVBoxLayout(this);
    add_title_row(*rows);
    add_numbers_row(*rows);
    add_words_rows(*rows);
    add_buttons_row(*rows);
    add_credit_row(*rows);

    connect(generate_button_, &QPushButton::clicked, this, &MainWindow::generate);
    connect(exit_button_, &QPushButton::clicked, this, &QWidget::close);
    for (QLineEdit* edit : {title_, grid_size_, num_words_, words_}) {
        connect(edit, &QLineEdit::returnPressed, generate_button_, &QPushButton::click);
    }
    title_->setFocus();
}

// The title and its label.
void MainWindow::add_title_row(QVBoxLayout& rows) {
    QHBoxLayout* line = row(rows);
    QLabel* title_label = label(u"Título de la sopa de letras:"_s, 20, this);
    title_ = input(u"title"_s, title_label, this);
    line->addWidget(title_label);
    line->addWidget(title_);
}

// The side and the number of words, three characters each.
void MainWindow::add_numbers_row(QVBoxLayout& rows) {
    QHBoxLayout* line = row(rows);
    QLabel* grid_size_label = label(u"Tamaño del grid (ej. 10):"_s, 20, this);
    grid_size_ = input(u"grid_size"_s, grid_size_label, this);
    set_fixed_characters(*grid_size_, 3);
    QLabel* num_words_label = label(u"Cantidad de palabras:"_s, 20, this);
    num_words_ = input(u"num_words"_s, num_words_label, this);
    set_fixed_characters(*num_words_, 3);
    line->addWidget(grid_size_label);
    line->addWidget(grid_size_);
    line->addWidget(num_words_label);
    line->addWidget(num_words_);
    line->addStretch();
}

// The words' label on a row of its own, then their input.
void MainWindow::add_words_rows(QVBoxLayout& rows) {
    QLabel* words_label = label(u"Introduce las palabras separadas por comas:"_s, 0, this);
    row(rows)->addWidget(words_label);
    words_ = input(u"words"_s, words_label, this);
    set_minimum_characters(*words_, 70);
    row(rows)->addWidget(words_);
}

// "Generar" and "Salir".
void MainWindow::add_buttons_row(QVBoxLayout& rows) {
    QHBoxLayout* line = row(rows);
    generate_button_ = new QPushButton(u"Generar"_s, this);
    exit_button_ = new QPushButton(u"Salir"_s, this);
    // Enter on a focused button presses it, as in a dialog.
    generate_button_->setAutoDefault(true);
    exit_button_->setAutoDefault(true);
    line->addWidget(generate_button_);
    line->addWidget(exit_button_);
    line->addStretch();
}

// The credit, aligned right and stretched over its row.
void MainWindow::add_credit_row(QVBoxLayout& rows) {
    auto* credit = new QLabel(u"Orvelane"_s, this);
    credit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    credit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row(rows)->addWidget(credit, 1);
}

FormValues MainWindow::values() const {
    return {.title = title_->text(),
            .grid_size = grid_size_->text(),
            .num_words = num_words_->text(),
            .words = words_->text()};
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A press is handled to its end before the window may close.
    if (handling_) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void MainWindow::generate() {
    // The message boxes are modal, so no second press can arrive while one
    // is handled; this guards the nested event loop all the same.
    if (handling_) {
        return;
    }
    const QScopedValueRollback handling(handling_, true);
    handle_generate_request(values(), desktop_);
}

void run_main_window() {
    MainWindow window(open_with_desktop);
    window.show();
    QApplication::exec();
}

}  // namespace sopa
