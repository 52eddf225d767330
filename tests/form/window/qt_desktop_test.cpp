#include "form/window/qt_desktop.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "form/window/main_window.hpp"
#include "message_recorder.hpp"
#include "support/outcomes.hpp"
#include "support/scratch_dir.hpp"

namespace sopa {
namespace {

using namespace Qt::Literals::StringLiterals;
using sopa::testing::MessageRecorder;
using sopa::testing::ScratchDir;

// The local file a URL names, read as UTF-16: a narrow string would go through
// the ANSI code page under Windows.
std::filesystem::path local_path(const QUrl& url) {
    return std::filesystem::path(url.toLocalFile().toStdU16String());
}

TEST(MessageBox, IsModalOverItsWindowAndSpanish) {
    QWidget window;
    window.setWindowTitle(u"Generador de Sopa de Letras"_s);
    window.show();
    MessageRecorder recorder;

    show_message_box(window, testing::count_text("2", "3"));

    ASSERT_EQ(recorder.messages().size(), 1u);
    const auto& shown = recorder.messages().front();
    EXPECT_EQ(shown.text.toStdString(), testing::count_text("2", "3"));
    EXPECT_EQ(shown.caption, u"Generador de Sopa de Letras"_s);
    EXPECT_EQ(shown.buttons, QStringList{u"Aceptar"_s});
    EXPECT_TRUE(shown.application_modal);
    EXPECT_EQ(shown.parent, &window);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(MessageBox, ShowsUtf8TextAsPlainText) {
    QWidget window;
    window.show();
    MessageRecorder recorder;

    // Words typed by the user end up in messages; markup in them stays text.
    show_message_box(window, testing::no_room_text("<B>ÑANDÚ</B>"));

    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages().front().text.toStdString(),
              testing::no_room_text("<B>ÑANDÚ</B>"));
    EXPECT_EQ(recorder.messages().front().format, Qt::PlainText);
}

TEST(DesktopUrl, IsTheAbsoluteLocalPathOfARelativeFile) {
    const ScratchDir scratch;
    const QUrl url = desktop_url("Sopa_de_Letras.docx");
    ASSERT_TRUE(url.isLocalFile());
    EXPECT_TRUE(local_path(url).is_absolute());
    EXPECT_EQ(local_path(url), scratch.path() / "Sopa_de_Letras.docx");
}

TEST(DesktopUrl, KeepsSpacesAndAccentsOfThePath) {
    const ScratchDir scratch;
    const auto file = scratch.path() / u8"Mis sopas ñ" / "Sopa_de_Letras.docx";
    const QUrl url = desktop_url(file);
    EXPECT_EQ(local_path(url), file);
    EXPECT_TRUE(url.toLocalFile().endsWith(u"/Mis sopas ñ/Sopa_de_Letras.docx"_s))
        << url.toLocalFile().toStdString();
}

// A press in a working folder whose name is not ASCII saves the document there,
// and the opener is handed a path that the desktop finds.
TEST(NonAsciiWorkingFolder, PressSavesTheDocumentThereAndOpensThatPath) {
    const ScratchDir scratch;
    const auto folder = scratch.path() / u8"Año 2026 – Ñandú";
    std::filesystem::create_directory(folder);
    std::filesystem::current_path(folder);
    MessageRecorder recorder;
    std::vector<QUrl> opened;
    MainWindow window(
        [&opened](const std::filesystem::path& file) { opened.push_back(desktop_url(file)); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const std::vector<std::pair<QString, QString>> inputs{{u"title"_s, u"Año 2026"_s},
                                                          {u"grid_size"_s, u"8"_s},
                                                          {u"num_words"_s, u"2"_s},
                                                          {u"words"_s, u"ñandú, año"_s}};
    for (const auto& [key, text] : inputs) {
        auto* edit = window.findChild<QLineEdit*>(key);
        ASSERT_NE(edit, nullptr) << key.toStdString();
        edit->setText(text);
    }
    QPushButton* generate = nullptr;
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text() == u"Generar"_s) {
            generate = button;
        }
    }
    ASSERT_NE(generate, nullptr);

    QTest::mouseClick(generate, Qt::LeftButton);

    const auto document = folder / "Sopa_de_Letras.docx";
    ASSERT_EQ(recorder.texts().size(), 1);
    ASSERT_EQ(recorder.texts().front().toStdString(), testing::success_text);
    ASSERT_TRUE(std::filesystem::is_regular_file(document));
    std::ifstream saved(document, std::ios::binary);
    char magic[2] = {};
    saved.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "PK") << "not a ZIP package";
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(local_path(opened[0]), document);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith(u"/Año 2026 – Ñandú/Sopa_de_Letras.docx"_s))
        << opened[0].toLocalFile().toStdString();
}

TEST(SpanishTranslations, MakeAnInputsContextMenuSpanish) {
    ASSERT_TRUE(install_spanish_translations(*QCoreApplication::instance()));
    QLineEdit edit(u"gato"_s);
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList actions;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            actions.append(action->text().section(u'\t', 0, 0));
        }
    }
    EXPECT_TRUE(actions.contains(u"&Deshacer"_s)) << actions.join(u", "_s).toStdString();
    EXPECT_TRUE(actions.contains(u"&Pegar"_s)) << actions.join(u", "_s).toStdString();
    EXPECT_FALSE(actions.contains(u"&Undo"_s));
}

}  // namespace
}  // namespace sopa
