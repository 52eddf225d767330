#include "form/window/main_window.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "message_recorder.hpp"
#include "support/docx_reader.hpp"
#include "support/outcomes.hpp"
#include "support/scratch_dir.hpp"

namespace sopa {
namespace {

using namespace Qt::Literals::StringLiterals;
using sopa::testing::MessageRecorder;
using sopa::testing::ScratchDir;

QString text_of(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

const QString empty_fields_message = text_of(testing::empty_fields_text);
const QString success_message = text_of(testing::success_text);

// One request to the desktop to open a file, with what the user had seen by then.
struct OpenRequest {
    std::filesystem::path file;
    std::size_t messages_before;
    bool modal_open;
};

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QLineEdit* input(const QString& key) const { return window.findChild<QLineEdit*>(key); }
    QPushButton* button(const QString& text) const {
        for (QPushButton* found : window.findChildren<QPushButton*>()) {
            if (found->text() == text) {
                return found;
            }
        }
        return nullptr;
    }

    void type(const QString& key, const QString& text) const {
        QLineEdit* edit = input(key);
        ASSERT_NE(edit, nullptr) << key.toStdString();
        QTest::keyClicks(edit, text);
    }
    void fill(const QString& title, const QString& side, const QString& count,
              const QString& words) const {
        type(u"title"_s, title);
        type(u"grid_size"_s, side);
        type(u"num_words"_s, count);
        type(u"words"_s, words);
    }
    QStringList texts() const {
        return {input(u"title"_s)->text(), input(u"grid_size"_s)->text(),
                input(u"num_words"_s)->text(), input(u"words"_s)->text()};
    }
    void press_generate() const { QTest::mouseClick(button(u"Generar"_s), Qt::LeftButton); }

    MessageRecorder recorder;
    std::vector<OpenRequest> opened;
    MainWindow window{[this](const std::filesystem::path& file) {
        opened.push_back(
            {file, recorder.messages().size(), QApplication::activeModalWidget() != nullptr});
    }};
};

// One element of a layout row: a label by its text, an input by its key or a
// button by its text.
struct Element {
    enum Kind { label, input, button } kind;
    QString name;
};

QString describe(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return u"label "_s + label->text();
    }
    if (qobject_cast<QLineEdit*>(widget) != nullptr) {
        return u"input "_s + widget->objectName();
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        return u"button "_s + button->text();
    }
    return u"other "_s + QString::fromLatin1(widget->metaObject()->className());
}

QString describe(const Element& element) {
    switch (element.kind) {
        case Element::label:
            return u"label "_s + element.name;
        case Element::input:
            return u"input "_s + element.name;
        case Element::button:
            return u"button "_s + element.name;
    }
    return {};
}

TEST_F(MainWindowTest, ShowsTheTitleAndTheSixRowsInOrder) {
    const std::vector<std::vector<Element>> expected = {
        {{Element::label, u"Título de la sopa de letras:"_s}, {Element::input, u"title"_s}},
        {{Element::label, u"Tamaño del grid (ej. 10):"_s},
         {Element::input, u"grid_size"_s},
         {Element::label, u"Cantidad de palabras:"_s},
         {Element::input, u"num_words"_s}},
        {{Element::label, u"Introduce las palabras separadas por comas:"_s}},
        {{Element::input, u"words"_s}},
        {{Element::button, u"Generar"_s}, {Element::button, u"Salir"_s}},
        {{Element::label, u"Orvelane"_s}},
    };
    EXPECT_EQ(window.windowTitle(), u"Generador de Sopa de Letras"_s);

    auto* rows = qobject_cast<QVBoxLayout*>(window.layout());
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->count(), static_cast<int>(expected.size()));
    for (int r = 0; r < rows->count(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r + 1));
        QLayout* row = rows->itemAt(r)->layout();
        ASSERT_NE(row, nullptr);
        QStringList actual;
        for (int i = 0; i < row->count(); ++i) {
            if (QWidget* widget = row->itemAt(i)->widget()) {
                actual.append(describe(widget));
            }
        }
        QStringList wanted;
        for (const Element& element : expected[r]) {
            wanted.append(describe(element));
        }
        EXPECT_EQ(actual, wanted);
    }
    // Nothing else is on the window: four inputs, two buttons, five labels.
    EXPECT_EQ(window.findChildren<QLineEdit*>().size(), 4);
    EXPECT_EQ(window.findChildren<QPushButton*>().size(), 2);
    EXPECT_EQ(window.findChildren<QLabel*>().size(), 5);
}

TEST_F(MainWindowTest, StartsWithEmptyInputsAndNoMessage) {
    EXPECT_EQ(texts(), QStringList(4, QString()));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(recorder.messages().empty());
}

QLabel* label_with(const QWidget& window, const QString& text) {
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

TEST_F(MainWindowTest, ShowsEveryLabelWhole) {
    for (QLabel* label : window.findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        EXPECT_GE(label->height(), label->fontMetrics().height());
    }
}

TEST_F(MainWindowTest, StretchesTheCreditOverItsRowWithItsTextAtTheRight) {
    QLabel* credit = label_with(window, u"Orvelane"_s);
    ASSERT_NE(credit, nullptr);
    const QRect row = window.layout()->itemAt(5)->geometry();
    EXPECT_EQ(credit->geometry().left(), row.left());
    EXPECT_EQ(credit->geometry().right(), row.right());
    EXPECT_GT(credit->width(), credit->sizeHint().width());
    EXPECT_TRUE(credit->alignment().testFlag(Qt::AlignRight));
}

// The fonts that a desktop might give the window: the default one, the user
// interface fonts of Windows (Segoe UI 9 pt) and of the Linux desktops, and
// every installed family, each at sizes whose advances fall between pixels.
std::vector<QFont> fonts_to_try() {
    std::vector<QFont> fonts{QApplication::font(), QFont(u"Segoe UI"_s, 9),
                             QFont(u"Noto Sans"_s, 10), QFont(u"DejaVu Sans"_s, 10),
                             QFont(u"Cantarell"_s, 11)};
    for (const QString& family : QFontDatabase::families()) {
        for (const qreal points : {7.5, 10.0, 13.5}) {
            QFont font(family);
            font.setPointSizeF(points);
            fonts.push_back(font);
        }
    }
    return fonts;
}

// Where the cursor of `edit` stands, in the input's own coordinates.
int cursor_x(const QLineEdit& edit) {
    return edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
}

// Whether `text`, typed into `edit`, shows whole. The line edit scrolls its
// text, when painted, so far that the cursor after it lies in the style's
// contents rectangle (QStyle::SE_LineEditContents) with its margins; the text
// fits when that scroll is none, so that it starts where an empty input's
// cursor stands.
bool shows_whole(QLineEdit& edit, const QString& text) {
    edit.clear();
    edit.grab();
    const int start = cursor_x(edit);
    edit.setText(text);
    edit.grab();
    edit.setCursorPosition(0);  // read under the scroll of the last painting
    const bool unscrolled = cursor_x(edit) == start;
    edit.clear();
    return unscrolled;
}

// Each digit written `count` times, as a user might type a number.
QStringList repeated_digits(int count) {
    QStringList texts;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        texts.append(QString(count, QChar(digit)));
    }
    return texts;
}

// Sizes are in characters of the window's font, whatever font that is: the
// number inputs show any three digits whole but not five, the word input a
// list of 70 characters, and the labels their texts.
TEST(MainWindowFonts, ShowsTheTextsTheirSizesPromiseInAnyFont) {
    struct RestoreFont {
        QFont original = QApplication::font();
        ~RestoreFont() { QApplication::setFont(original); }
    } restore;
    const QString words =
        u"gato, perro, ratón, tigre, jirafa, cocodrilo, hipopótamo, avestruz, ñu"_s;
    ASSERT_EQ(words.size(), 70);
    for (const QFont& font : fonts_to_try()) {
        SCOPED_TRACE(font.toString().toStdString());
        QApplication::setFont(font);
        MainWindow window{[](const std::filesystem::path&) {}};
        window.show();
        for (const QString& key : {u"grid_size"_s, u"num_words"_s}) {
            SCOPED_TRACE(key.toStdString());
            auto* edit = window.findChild<QLineEdit*>(key);
            ASSERT_NE(edit, nullptr);
            for (const QString& digits : repeated_digits(3)) {
                EXPECT_TRUE(shows_whole(*edit, digits)) << digits.toStdString();
            }
            for (const QString& digits : repeated_digits(5)) {
                EXPECT_FALSE(shows_whole(*edit, digits)) << digits.toStdString();
            }
            EXPECT_EQ(edit->minimumWidth(), edit->maximumWidth());
        }
        auto* words_edit = window.findChild<QLineEdit*>(u"words"_s);
        ASSERT_NE(words_edit, nullptr);
        EXPECT_TRUE(shows_whole(*words_edit, words));
        for (const QString& text : {u"Título de la sopa de letras:"_s,
                                    u"Tamaño del grid (ej. 10):"_s, u"Cantidad de palabras:"_s}) {
            SCOPED_TRACE(text.toStdString());
            QLabel* label = label_with(window, text);
            ASSERT_NE(label, nullptr);
            EXPECT_GE(label->minimumWidth(), 20 * QFontMetricsF(label->font()).averageCharWidth());
            EXPECT_GE(label->width(), QFontMetricsF(label->font()).horizontalAdvance(text));
        }
    }
}

TEST_F(MainWindowTest, NamesEachInputByItsLabelForScreenReaders) {
    const std::vector<std::pair<QString, QString>> names = {
        {u"title"_s, u"Título de la sopa de letras:"_s},
        {u"grid_size"_s, u"Tamaño del grid (ej. 10):"_s},
        {u"num_words"_s, u"Cantidad de palabras:"_s},
        {u"words"_s, u"Introduce las palabras separadas por comas:"_s},
    };
    for (const auto& [key, name] : names) {
        SCOPED_TRACE(key.toStdString());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(input(key));
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), name);
    }
}

TEST_F(MainWindowTest, FocusStartsInTheTitleAndFollowsTheLayout) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QStringList order = {u"input grid_size"_s, u"input num_words"_s, u"input words"_s,
                               u"button Generar"_s,  u"button Salir"_s,    u"input title"_s};
    ASSERT_EQ(QApplication::focusWidget(), input(u"title"_s));
    QStringList visited;
    for (qsizetype i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(describe(QApplication::focusWidget()));
    }
    EXPECT_EQ(visited, order);
}

TEST_F(MainWindowTest, EnterInEveryInputPressesGenerar) {
    for (const QString& key : {u"title"_s, u"grid_size"_s, u"num_words"_s, u"words"_s}) {
        SCOPED_TRACE(key.toStdString());
        const auto before = recorder.messages().size();
        QTest::keyClick(input(key), Qt::Key_Return);
        ASSERT_EQ(recorder.messages().size(), before + 1);
        EXPECT_EQ(recorder.messages().back().text, empty_fields_message);
    }
}

// A press refused with a message shows only that message, through a modal
// box over the window, and leaves the inputs as they were.
struct RefusedPress {
    const char* name;
    QString title, side, count, words;
    QString message;
    friend void PrintTo(const RefusedPress& press, std::ostream* os) { *os << press.name; }
};

class RefusedPressTest : public MainWindowTest,
                         public ::testing::WithParamInterface<RefusedPress> {};

TEST_P(RefusedPressTest, ShowsOneMessageAndKeepsTheTexts) {
    const RefusedPress& press = GetParam();
    const ScratchDir scratch;
    fill(press.title, press.side, press.count, press.words);
    const QStringList typed = texts();

    press_generate();

    ASSERT_EQ(recorder.texts(), QStringList{press.message});
    const auto& shown = recorder.messages().front();
    EXPECT_EQ(shown.caption, u"Generador de Sopa de Letras"_s);
    EXPECT_EQ(shown.buttons, QStringList{u"Aceptar"_s});
    EXPECT_TRUE(shown.application_modal);
    EXPECT_EQ(shown.parent, &window);
    EXPECT_EQ(texts(), typed);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "Sopa_de_Letras.docx"));
}

// The count and size messages show that each key carries its own input.
INSTANTIATE_TEST_SUITE_P(
    Window, RefusedPressTest,
    ::testing::Values(
        RefusedPress{"all empty", {}, {}, {}, {}, empty_fields_message},
        RefusedPress{"title empty", {}, u"10"_s, u"1"_s, u"gato"_s, empty_fields_message},
        RefusedPress{"words empty", u"Animales"_s, u"10"_s, u"1"_s, {}, empty_fields_message},
        RefusedPress{"side not a number", u"Animales"_s, u"x"_s, u"2"_s, u"a,b"_s,
                     text_of(testing::invalid_value_text)},
        RefusedPress{"count differs", u"Animales"_s, u"10"_s, u"3"_s, u"gato,perro"_s,
                     text_of(testing::count_text("2", "3"))},
        RefusedPress{"side too small", u"Animales"_s, u"2"_s, u"3"_s, u"a,b,c"_s,
                     text_of(testing::size_text)}));

TEST_F(MainWindowTest, ValidPressWritesTheDocumentThenOpensItOnceDismissed) {
    const ScratchDir scratch;
    const auto document = scratch.path() / "Sopa_de_Letras.docx";
    fill(u"Animales"_s, u"10"_s, u"3"_s, u"gato, perro, sol"_s);
    const QStringList typed = texts();

    press_generate();

    EXPECT_TRUE(std::filesystem::is_regular_file(document));
    ASSERT_EQ(recorder.texts(), QStringList{success_message});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].messages_before, 1u);
    EXPECT_FALSE(opened[0].modal_open);
    EXPECT_TRUE(std::filesystem::equivalent(opened[0].file, document));
    EXPECT_EQ(texts(), typed);

    // A second press starts from scratch and writes the document again.
    std::filesystem::remove(document);
    QTest::keyClick(input(u"words"_s), Qt::Key_Enter);

    EXPECT_TRUE(std::filesystem::is_regular_file(document));
    EXPECT_EQ(recorder.texts(), (QStringList{success_message, success_message}));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].messages_before, 2u);
    EXPECT_EQ(texts(), typed);
}

TEST_F(MainWindowTest, TakesNoOtherInputWhileAPressIsHandled) {
    const ScratchDir scratch;
    fill(u"Animales"_s, u"10"_s, u"1"_s, u"gato"_s);
    const QStringList typed = texts();
    bool box_still_open = false;
    recorder.while_shown([&] {
        // Clicks, keys and a close sent to the window while its message shows.
        QTest::mouseClick(button(u"Generar"_s), Qt::LeftButton);
        QTest::mouseClick(button(u"Salir"_s), Qt::LeftButton);
        QTest::keyClick(window.windowHandle(), Qt::Key_X);
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        QCloseEvent close;
        QCoreApplication::sendEvent(window.windowHandle(), &close);
        box_still_open = QApplication::activeModalWidget() != nullptr;
    });

    press_generate();

    EXPECT_TRUE(box_still_open);
    EXPECT_EQ(recorder.texts(), QStringList{success_message});
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(texts(), typed);
    EXPECT_TRUE(window.isVisible());
}

// Pastes `text` into an input as the user would: clipboard, then Ctrl+V.
void paste(QLineEdit* edit, const QString& text) {
    QApplication::clipboard()->setText(text);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

// Texts far beyond QLineEdit's default limit of 32,767 characters arrive
// whole: the count message counts every word of a 1 MB text, and a long
// title and long zero-padded numbers reach the document as pasted.
TEST_F(MainWindowTest, TakesPastedTextsOfAnyLengthWhole) {
    const ScratchDir scratch;
    type(u"title"_s, u"T"_s);
    type(u"grid_size"_s, u"10"_s);
    type(u"num_words"_s, u"1"_s);
    const QString words = u"a,"_s.repeated(500'000) + u"a"_s;  // 1 MB, 500,001 words
    paste(input(u"words"_s), words);
    EXPECT_EQ(input(u"words"_s)->text().size(), words.size());
    press_generate();
    ASSERT_EQ(recorder.texts().size(), 1);
    EXPECT_EQ(recorder.texts().front().toStdString(), testing::count_text("500001", "1"));

    // Cut short, the padded side and count would read 0, and the title lose its end.
    const QString title = u"Sopa de letras "_s.repeated(4'000) + u"FIN"_s;  // 60,003 characters
    const QString zeros(40'000, u'0');
    input(u"title"_s)->clear();
    paste(input(u"title"_s), title);
    input(u"grid_size"_s)->clear();
    paste(input(u"grid_size"_s), zeros + u"5"_s);
    input(u"num_words"_s)->clear();
    paste(input(u"num_words"_s), zeros + u"1"_s);
    input(u"words"_s)->clear();
    paste(input(u"words"_s), u"sol"_s);
    press_generate();
    ASSERT_EQ(recorder.texts().size(), 2);
    EXPECT_EQ(recorder.texts().back().toStdString(), success_message.toStdString());
    const auto parts =
        testing::read_package(testing::read_file(scratch.path() / "Sopa_de_Letras.docx"));
    const auto document = testing::parse_xml(parts.at("word/document.xml"));
    const pugi::xml_node first = document->select_node("//w:body/w:p").node();
    const std::string written = testing::text_of(first);
    EXPECT_EQ(written.size(), title.size());
    EXPECT_TRUE(written == title.toStdString()) << "the title is not written as pasted";
}

// Runs the application's event loop until it ends, or fails after a while.
bool loop_ends(const std::function<void()>& action) {
    bool timed_out = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timed_out = true;
        QCoreApplication::quit();
    });
    watchdog.start(10'000);
    QTimer::singleShot(0, action);
    QApplication::exec();
    return !timed_out;
}

TEST_F(MainWindowTest, SalirEndsTheLoopWithoutAMessage) {
    fill(u"Animales"_s, u"10"_s, u"1"_s, u"gato"_s);
    EXPECT_TRUE(loop_ends([this] { QTest::mouseClick(button(u"Salir"_s), Qt::LeftButton); }));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(recorder.messages().empty());
    EXPECT_TRUE(opened.empty());
}

TEST_F(MainWindowTest, ClosingByTheFrameEndsTheLoopWithoutAMessage) {
    fill(u"Animales"_s, u"10"_s, u"1"_s, u"gato"_s);
    EXPECT_TRUE(loop_ends([this] {
        // What the window manager sends when the frame's close button is used.
        QCloseEvent close;
        QCoreApplication::sendEvent(window.windowHandle(), &close);
    }));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(recorder.messages().empty());
}

}  // namespace
}  // namespace sopa
