// The window's icon: the sizes that title bars and task bars use, drawn from
// the pixels compiled in, and a start that looks for no image-format plugin.
// Its own program, with its own QApplication: Qt looks for the plugins once
// per process, so an earlier test that read an image would hide a later look.
#include "app/window_icon.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPixmap>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "form/window/main_window.hpp"

namespace {

// The messages of Qt's plugin finder while the program started: one
// "checking directory path" for each plugin folder it looked in.
QStringList plugin_searches;

void record_plugin_search(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category != nullptr &&
        std::string_view(context.category) == "qt.core.plugin.factoryloader") {
        plugin_searches.append(message);
    }
}

// The program's start as main does it, up to the window on the screen: the
// application with the window icon, then the main window, shown.
class StartedWindow : public ::testing::Environment {
  public:
    void SetUp() override {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.core.plugin.factoryloader.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler(record_plugin_search);
        application_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setWindowIcon(sopa::window_icon());
        window_ = std::make_unique<sopa::MainWindow>([](const std::filesystem::path&) {});
        window_->show();
        const bool exposed = QTest::qWaitForWindowExposed(window_.get());
        QApplication::processEvents();
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        ASSERT_TRUE(exposed);
    }
    void TearDown() override {
        window_.reset();
        application_.reset();
    }

    inline static std::unique_ptr<sopa::MainWindow> window_;

  private:
    inline static char name_[] = "window_icon_test";
    inline static char* argv_[] = {name_, nullptr};
    inline static int argc_ = 1;
    std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new StartedWindow);

TEST(WindowIcon, HasTheSizesOfTitleBarsAndTaskBars) {
    const QIcon icon = StartedWindow::window_->windowIcon();
    QList<QSize> sizes = icon.availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}));
    for (const QSize size : sizes) {
        EXPECT_EQ(icon.pixmap(size).size(), size);
    }
}

// Each size shows the icon: clear corners (its rounded frame), and the teal of
// the diagonal mark and the orange of the row mark over the white grid. Pixels
// read in another channel order have no orange at all.
TEST(WindowIcon, EverySizeShowsTheIconsColours) {
    const QIcon icon = StartedWindow::window_->windowIcon();
    const auto near = [](QRgb pixel, QRgb colour) {
        const int tolerance = 40;
        return qAlpha(pixel) >= 250 && std::abs(qRed(pixel) - qRed(colour)) <= tolerance &&
               std::abs(qGreen(pixel) - qGreen(colour)) <= tolerance &&
               std::abs(qBlue(pixel) - qBlue(colour)) <= tolerance;
    };
    const QRgb teal = qRgb(0x5d, 0xc8, 0xb4);
    const QRgb orange_on_white = qRgb(246, 188, 94);
    for (const int side : {16, 24, 32, 48, 64}) {
        SCOPED_TRACE(side);
        const QImage image =
            icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(side, side));
        const int last = side - 1;
        for (const QPoint corner :
             {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)}) {
            EXPECT_LT(qAlpha(image.pixel(corner)), 16) << corner.x() << "," << corner.y();
        }
        int teal_pixels = 0;
        int orange_pixels = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                teal_pixels += near(image.pixel(x, y), teal) ? 1 : 0;
                orange_pixels += near(image.pixel(x, y), orange_on_white) ? 1 : 0;
            }
        }
        // About 5% of each in the renders; none when the channels are mixed up.
        EXPECT_GE(teal_pixels * 50, side * side) << "teal pixels: " << teal_pixels;
        EXPECT_GE(orange_pixels * 50, side * side) << "orange pixels: " << orange_pixels;
    }
}

// Looking for the image-format plugins (reading each one's metadata) costs
// milliseconds of the start: nothing in the start may read an image file.
TEST(WindowStart, LooksForNoImageFormatPlugin) {
    // The record works: Qt looked for its platform plugin before the window.
    ASSERT_TRUE(std::any_of(
        plugin_searches.begin(), plugin_searches.end(),
        [](const QString& message) { return message.contains(QStringLiteral("/platforms")); }))
        << plugin_searches.join(u'\n').toStdString();
    for (const QString& message : plugin_searches) {
        EXPECT_FALSE(message.contains(QStringLiteral("imageformats"))) << message.toStdString();
    }
}

}  // namespace
