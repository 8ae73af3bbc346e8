// The main window moved between screens of different pixel ratios: it draws its pictures afresh
// for the new ratio, keeping which picture each button shows. Runs on the offscreen platform
// with two screens, one of them dense (see CMakeLists.txt).

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "core/page_options.h"
#include "fakes.h"
#include "ui/form1.h"

namespace raravoz::ui {
namespace {

using testing::FakePlatform;

QScreen* ScreenOfRatio(qreal ratio) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->devicePixelRatio() == ratio) return screen;
    }
    return nullptr;
}

TEST(Form1PixelRatio, MovedToADenseScreenItDrawsItsPicturesAfresh) {
    QScreen* plain = ScreenOfRatio(1);
    QScreen* dense = ScreenOfRatio(2);
    ASSERT_TRUE(plain != nullptr && dense != nullptr)
        << "needs a plain and a dense screen: "
           "QT_QPA_PLATFORM=offscreen:configfile=two_screens.json";

    PageOptions options;
    FakePlatform fakes;
    Form1 form(options, fakes.platform);
    form.move(plain->geometry().topLeft() + QPoint(50, 50));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.Command1_MouseMove(Form1::kOptions);
    form.repaint();
    ASSERT_EQ(form.screen(), plain);
    ASSERT_EQ(form.banner().devicePixelRatio(), 1);

    form.move(dense->geometry().topLeft() + QPoint(50, 50));
    QCoreApplication::processEvents();
    ASSERT_EQ(form.screen(), dense);
    form.repaint();

    EXPECT_EQ(form.banner().devicePixelRatio(), 2);
    EXPECT_EQ(form.banner().size(), QSize(696, 354)) << "drawn at the dense ratio, not scaled";
    EXPECT_EQ(form.shownPicture(Form1::kBegin), Form1::kBeginNormal);
    EXPECT_EQ(form.shownPicture(Form1::kOptions), Form1::kOptionsHighlighted);
    for (int index : {Form1::kBegin, Form1::kOptions}) {
        EXPECT_EQ(form.Command1(index).picture().devicePixelRatio(), 2) << index;
    }
    // What the window shows at the dense ratio is the banner drawn for it.
    const QImage shown = form.grab(QRect(0, 0, 100, 100)).toImage();
    EXPECT_EQ(shown.size(), QSize(200, 200));
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32),
              form.banner().toImage().copy(0, 0, 200, 200).convertToFormat(QImage::Format_RGB32));
}

}  // namespace
}  // namespace raravoz::ui
