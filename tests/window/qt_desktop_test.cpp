#include "form/qt_desktop.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "message_recorder.hpp"
#include "support/scratch_dir.hpp"

namespace sopa {
namespace {

using namespace Qt::Literals::StringLiterals;
using sopa::testing::MessageRecorder;
using sopa::testing::ScratchDir;

TEST(MessageBox, IsModalOverItsWindowAndSpanish) {
    QWidget window;
    window.setWindowTitle(u"Generador de Sopa de Letras"_s);
    window.show();
    MessageRecorder recorder;

    show_message_box(window, "Has ingresado 2 palabras, pero especificaste 3.");

    ASSERT_EQ(recorder.messages().size(), 1u);
    const auto& shown = recorder.messages().front();
    EXPECT_EQ(shown.text, u"Has ingresado 2 palabras, pero especificaste 3."_s);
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
    show_message_box(window, "No hay espacio para la palabra '<B>ÑANDÚ</B>' en el grid.");

    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages().front().text,
              u"No hay espacio para la palabra '<B>ÑANDÚ</B>' en el grid."_s);
    EXPECT_EQ(recorder.messages().front().format, Qt::PlainText);
}

TEST(DesktopUrl, IsTheAbsoluteLocalPathOfARelativeFile) {
    const ScratchDir scratch;
    const QUrl url = desktop_url("Sopa_de_Letras.docx");
    ASSERT_TRUE(url.isLocalFile());
    EXPECT_TRUE(std::filesystem::path(url.toLocalFile().toStdString()).is_absolute());
    EXPECT_EQ(std::filesystem::path(url.toLocalFile().toStdString()),
              scratch.path() / "Sopa_de_Letras.docx");
}

TEST(DesktopUrl, KeepsSpacesAndAccentsOfThePath) {
    const ScratchDir scratch;
    const auto file = scratch.path() / "Mis sopas ñ" / "Sopa_de_Letras.docx";
    const QUrl url = desktop_url(file);
    EXPECT_EQ(std::filesystem::path(url.toLocalFile().toStdString()), file);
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
