#pragma once

#include <QIcon>

namespace sopa {

/// The program's window icon at the sizes that title bars and task bars use
/// (16, 24, 32, 48 and 64 px), made from pixels compiled into the program:
/// no image file is read and no image-format plugin is looked for. Needs a
/// QGuiApplication.
QIcon window_icon();

}  // namespace sopa
