// What both windows share: the one conversion from twips to pixels, the centring formula, and
// the centring policy on a real window (offscreen, whose frame is known at once).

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

// Centring on the screen, in twips.
struct CentringCase {
    float screenWidth, screenHeight, windowWidth, windowHeight;
    float top, left;
};

void PrintTo(const CentringCase& c, std::ostream* os) {
    *os << "screen " << c.screenWidth << "x" << c.screenHeight << ", window " << c.windowWidth
        << "x" << c.windowHeight;
}

class CentringTest : public ::testing::TestWithParam<CentringCase> {};

TEST_P(CentringTest, CentresWithoutRoundingOrClamping) {
    const CentringCase& c = GetParam();
    const TwipsPosition position =
        CentredPosition(c.screenWidth, c.screenHeight, c.windowWidth, c.windowHeight);
    EXPECT_EQ(position.top, c.top);
    EXPECT_EQ(position.left, c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Formula, CentringTest,
    ::testing::Values(CentringCase{15360, 11520, 5250, 3000, 4260, 5055},
                      CentringCase{15360, 11520, 5161, 3001, 4259.5f, 5099.5f},  // half twips
                      CentringCase{4800, 3600, 5250, 3000, 300, -225},   // wider than the screen
                      CentringCase{4800, 2400, 5250, 3000, -300, -225},  // and taller
                      CentringCase{5250, 3000, 5250, 3000, 0, 0}));

TEST(PixelsFromTwips, RoundsToTheNearestPixelHalvesAwayFromZero) {
    const std::vector<std::pair<float, int>> cases{
        {4260, 284}, {22, 1}, {23, 2}, {7.5f, 1}, {7.4f, 0}, {-7.5f, -1}, {-225, -15}, {-22, -1}};
    for (auto [twips, pixels] : cases) EXPECT_EQ(PixelsFromTwips(twips), pixels) << twips;
}

TEST(TwipsGeometry, SizesAndPlacesGoThroughTheOneConversion) {
    EXPECT_EQ(SizeFromTwips(5160, 2550), QSize(344, 170));
    EXPECT_EQ(RectFromTwips({2505, 1920, 2655, 360}), QRect(167, 128, 177, 24));
    // Not a multiple of 15: rounded, not cut.
    EXPECT_EQ(RectFromTwips({22, 8, 23, 7}), QRect(1, 1, 2, 0));
}

// Where a window's outer frame belongs on its screen, by the centring formula.
QPoint CentredPlace(const QWidget& window) {
    const QRect screen = window.screen()->geometry();
    const QSize outer = window.frameGeometry().size();
    const TwipsPosition position =
        CentredPosition(static_cast<float>(screen.width() * kTwipsPerPixel),
                        static_cast<float>(screen.height() * kTwipsPerPixel),
                        static_cast<float>(outer.width() * kTwipsPerPixel),
                        static_cast<float>(outer.height() * kTwipsPerPixel));
    return screen.topLeft() + QPoint(PixelsFromTwips(position.left), PixelsFromTwips(position.top));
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
