#include "app/window_icon.hpp"

#include <QImage>
#include <QPixmap>
#include <cstdint>

namespace sopa {
namespace {

// One square image of the icon: its side and side * side 0xAARRGGBB pixels.
struct IconImage {
    int side;
    const std::uint32_t* pixels;
};

// window_icon_images[], from the renders in packaging/ (cmake/window-icon.cmake).
#include "window_icon_pixels.inc"

}  // namespace

QIcon window_icon() {
    QIcon icon;
    for (const IconImage& image : window_icon_images) {
        // The image reads the compiled-in pixels in place; fromImage copies them.
        const QImage pixels(reinterpret_cast<const uchar*>(image.pixels), image.side, image.side,
                            image.side * 4, QImage::Format_ARGB32);
        icon.addPixmap(QPixmap::fromImage(pixels));
    }
    return icon;
}

}  // namespace sopa
