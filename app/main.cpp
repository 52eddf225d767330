#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <memory>

#include "app/start_folder.hpp"
#include "document/ooxml.hpp"
#include "document/region_paper.hpp"
#include "form/main_window.hpp"
#include "form/qt_desktop.hpp"

namespace {

// The window icon, a PNG inside the executable, read by Qt's built-in PNG
// reader as that format and no other: left to find the format itself, Qt
// loads every image-format plugin (gif, ico, jpeg ...) to ask each whether it
// reads the file, which slows the start.
QIcon window_icon() {
    QImageReader reader(QStringLiteral(":/icons/sopa-de-letras.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}

// The program's start, before its window: where DLLs are looked for (before
// the working folder may become Documents), the folder it works in (entered
// before Qt starts) and the paper of the user's region, read once for every
// document's page; then the application with its icon, the desktop entry it
// belongs to and Qt's texts in Spanish.
std::unique_ptr<QApplication> start_application(int& argc, char* argv[]) {
    sopa::restrict_library_search();
    sopa::enter_start_folder();
    sopa::ooxml::set_template_paper(sopa::paper_family_of_region());
    auto application = std::make_unique<QApplication>(argc, argv);
    application->setWindowIcon(window_icon());
#ifdef SOPA_DESKTOP_ID
    // Wayland shows the name and icon of the desktop entry of this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(SOPA_DESKTOP_ID));
#endif
    sopa::install_spanish_translations(*application);
    return application;
}

}  // namespace

int main(int argc, char* argv[]) {
    const auto application = start_application(argc, argv);
    sopa::run_main_window();
    return 0;
}
