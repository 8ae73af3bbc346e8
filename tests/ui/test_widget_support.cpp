// What both windows share: Qt's geometry from twips and the centring policy on a real window
// (offscreen, whose frame is known at once).

#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>
#include <QWidget>
#include <ostream>
#include <utility>
#include <vector>

#include "fakes.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/widget_support.h"

namespace raravoz::ui {
namespace {

using testing::FakePlatform;

// The Qt geometry of the model's twips: the model's one conversion.
TEST(TwipsGeometry, SizesAndPlacesGoThroughTheOneConversion) {
    EXPECT_EQ(QSizeFromTwips(5160, 2550), QSize(344, 170));
    EXPECT_EQ(QRectFromTwips({2505, 1920, 2655, 360}), QRect(167, 128, 177, 24));
    // Not a multiple of 15: rounded, not cut.
    EXPECT_EQ(QRectFromTwips({22, 8, 23, 7}), QRect(1, 1, 2, 0));
}

// Where a window's outer frame belongs on its screen, by the centring formula.
QPoint CentredPlace(const QWidget& window) {
    const QRect screen = window.screen()->geometry();
    const QSize outer = window.frameGeometry().size();
    const forms::PixelPoint place = forms::CentredPlace(
        {screen.x(), screen.y(), screen.width(), screen.height()}, {outer.width(), outer.height()});
    return {place.x, place.y};
}

// Both windows centre their outer frame at load, stay centred when shown, and keep a place the
// user gives them afterwards.
TEST(Centring, BothWindowsStartCentredAndKeepTheUsersMove) {
    PageOptions options;
    FakePlatform fakes;
    Form1 main(options, fakes.platform);
    Form2 dlg(options, fakes.platform);
    for (QWidget* window : {static_cast<QWidget*>(&main), static_cast<QWidget*>(&dlg)}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        EXPECT_EQ(window->frameGeometry().topLeft(), CentredPlace(*window));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        EXPECT_EQ(window->frameGeometry().topLeft(), CentredPlace(*window));

        window->move(window->pos() + QPoint(40, 30));
        QCoreApplication::processEvents();
        EXPECT_EQ(window->frameGeometry().topLeft(), CentredPlace(*window) + QPoint(40, 30));
        window->hide();
    }
}

}  // namespace
}  // namespace raravoz::ui
