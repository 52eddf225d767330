#include "form/window/qt_desktop.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QUrl>
#include <QWidget>

namespace sopa {

using namespace Qt::Literals::StringLiterals;

void show_message_box(QWidget& parent, const std::string& text) {
    QMessageBox box(&parent);
    box.setWindowTitle(parent.windowTitle());
    // The messages quote what the user typed; none of it may be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    QPushButton* accept = box.addButton(u"Aceptar"_s, QMessageBox::AcceptRole);
    box.setDefaultButton(accept);
    box.setEscapeButton(accept);
    box.exec();
}

QUrl desktop_url(const std::filesystem::path& file) {
    // A relative file URL means nothing to the desktop's opener.
    return QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
}

void open_with_desktop(const std::filesystem::path& file) {
    QDesktopServices::openUrl(desktop_url(file));
}

bool install_spanish_translations(QCoreApplication& application) {
    auto* translator = new QTranslator(&application);
    if (!translator->load(u"qtbase_es"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace sopa
