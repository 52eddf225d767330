#include <QApplication>
#include <memory>

#include "app/library_search.hpp"
#include "app/region_paper.hpp"
#include "app/start_folder.hpp"
#include "app/window_icon.hpp"
#include "form/window/main_window.hpp"
#include "form/window/qt_desktop.hpp"
#include "ooxml/document.hpp"

namespace {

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
    application->setWindowIcon(sopa::window_icon());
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
