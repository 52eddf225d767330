#include <QApplication>
#include <QIcon>

#include "app/start_folder.hpp"
#include "document/ooxml.hpp"
#include "document/region_paper.hpp"
#include "form/main_window.hpp"
#include "form/qt_desktop.hpp"

int main(int argc, char* argv[]) {
    sopa::enter_start_folder();
    sopa::ooxml::set_template_paper(sopa::paper_family_of_region());
    QApplication application(argc, argv);
    application.setWindowIcon(QIcon(QStringLiteral(":/icons/sopa-de-letras.png")));
#ifdef SOPA_DESKTOP_ID
    // Wayland shows the name and icon of the desktop entry of this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(SOPA_DESKTOP_ID));
#endif
    sopa::install_spanish_translations(application);
    sopa::run_main_window();
    return 0;
}
