// The main window: its window and controls, what it paints, the pointer's hover and click
// states, the flash, BEGIN writing the page, and its place on the screen.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/page_options.h"
#include "fakes.h"
#include "raravoz/maker.h"
#include "ui/form1.h"
#include "ui/platform.h"
#include "ui/widget_support.h"

namespace raravoz::ui {
namespace {

using testing::FakeBeeper;
using testing::FakeChooser;
using testing::FakePlatform;
using testing::FakeWarnings;

// Points in window coordinates.
const QPoint kOverBegin{250, 100};
// BEGIN covers columns 168 to 344 (168 + 177 - 1), but the window is 344 wide and ends at column
// 343.
const QPoint kOverBeginLastColumn{343, 100};  // BEGIN's last visible column, at the right edge
const QPoint kOverOptions{250, 140};
// BEGIN covers rows 88 to 111 and the options button rows 128 to 151, so row 119 touches neither.
const QPoint kOverStrip{250, 119};  // bare window between the two buttons
const QPoint kOverBanner{20, 20};
const QPoint kOverLabel{236, 63};
// Inside the label like kOverLabel, but at another point, so that a later move to kOverLabel is
// still a real move.
const QPoint kLabelRestingPoint{190, 60};

const QString kCaption = QStringLiteral("Raravoz ") + QString::fromLatin1(kVersion);
// The space after the opening tag is part of the expected text, since the page is compared
// character by character.
const QString kTitleStart = QStringLiteral("<HTML><HEAD><TITLE> Imagelist for ");

// Gives each test a fresh window with its own options and fakes. The window is built hidden; tests
// that need painting or pointer events call ShowForm first, while others call the handlers
// directly.
class Form1Test : public ::testing::Test {
  protected:
    // Shows the window and lets the first paint pass, so later repaints are the handler's.
    void ShowForm() {
        form->show();
        // A failed ASSERT leaves only this helper, not the test that called it, which then runs on
        // with the failure recorded.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QCoreApplication::processEvents();
    }

    // A page that cannot be opened gives an empty string, so a missing page fails a startsWith
    // check and passes an isEmpty check.
    QString PageText(const QString& folder) {
        QFile page(QDir(folder).filePath(QStringLiteral("raravoz.htm")));
        if (!page.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(page.readAll());
    }

    // BEGIN's picture comes first, the options button's second; the expected pairs in the tests
    // keep this order.
    std::pair<int, int> Pictures() const {
        return {form->shownPicture(Form1::kBegin), form->shownPicture(Form1::kOptions)};
    }

    // Members are built from top to bottom and destroyed in reverse. The options and the fakes
    // must stay above the form, which is constructed from them, and the references must stay below
    // the fakes they point into.
    PageOptions options;
    FakePlatform fakes;
    FakeChooser& chooser = fakes.chooser;
    FakeBeeper& beeper = fakes.beeper;
    FakeWarnings& warnings = fakes.warnings;
    Platform& platform = fakes.platform;
    std::unique_ptr<Form1> form = std::make_unique<Form1>(options, platform);
};

TEST(Form1StartUp, OptionsHoldDefaultsBeforeTheWindowIsShown) {
    PageOptions options;
    // Values other than the defaults go in first, so the later comparison can pass only if the
    // constructor resets the options.
    options.nColumns = 9;
    options.sFilePattern = "*.png";
    options.bShowFilenames = kTrue;
    FakePlatform fakes;
    Platform& platform = fakes.platform;

    Form1 form(options, platform);

    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(options, PageOptions{});
    EXPECT_EQ(form.shownPicture(Form1::kBegin), Form1::kBeginNormal);
    EXPECT_EQ(form.shownPicture(Form1::kOptions), Form1::kOptionsNormal);
}

TEST_F(Form1Test, WindowAndControlsSitAtTheirPlaces) {
    EXPECT_EQ(form->windowTitle(), kCaption);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(form->minimumSize(), QSize(344, 170));
    EXPECT_EQ(form->maximumSize(), QSize(344, 170));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

    QLabel& label = form->Label1();
    EXPECT_EQ(label.text(), QStringLiteral("Version ") + QString::fromLatin1(kVersion));
    EXPECT_EQ(label.geometry(), QRect(176, 56, 120, 15));
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_TRUE(label.alignment().testFlag(Qt::AlignHCenter));
    EXPECT_FALSE(label.autoFillBackground());

    // The two buttons differ by one column: BEGIN starts at 168 and loses its last column at the
    // window's edge, while the options button starts at 167 and ends exactly at column 343.
    EXPECT_EQ(form->Command1(Form1::kBegin).geometry(), QRect(168, 88, 177, 24));
    EXPECT_EQ(form->Command1(Form1::kOptions).geometry(), QRect(167, 128, 177, 24));
    for (int index : {Form1::kBegin, Form1::kOptions}) {
        const PictureControl& button = form->Command1(index);
        // Without focus, and without being a QAbstractButton, the control gets none of Qt's
        // built-in keyboard pressing.
        EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(qobject_cast<const QAbstractButton*>(&button), nullptr);
    }

    // Sizes are compared in logical units, so the check holds at any screen scale. The banner is 4
    // columns wider and 7 rows taller than the window.
    EXPECT_EQ(form->banner().deviceIndependentSize(), QSizeF(348, 177));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(form->Image1(i).deviceIndependentSize(), QSizeF(177, 24)) << i;
        EXPECT_FALSE(form->Image1(i).toImage().isNull()) << i;
    }
    // The four stored pictures are all different drawings.
    const QImage begin = form->Image1(Form1::kBeginNormal).toImage();
    EXPECT_NE(begin, form->Image1(Form1::kBeginHighlighted).toImage());
    EXPECT_NE(begin, form->Image1(Form1::kOptionsNormal).toImage());
    EXPECT_NE(form->Image1(Form1::kOptionsNormal).toImage(),
              form->Image1(Form1::kOptionsHighlighted).toImage());
}

// What the window shows: the banner unscaled from the top-left, the buttons' pictures at their
// places (BEGIN's last column clipped), and the label drawing red text over the banner.
TEST_F(Form1Test, PaintsBannerButtonsAndTransparentRedLabel) {
    ShowForm();
    // The grab is in device pixels. Both images are brought to RGB32, so that comparing them is a
    // plain comparison of colours.
    const QImage shown = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = form->devicePixelRatioF();
    ASSERT_EQ(shown.size(), QSize(344, 170) * ratio);

    // The banner as it lies on the window, unscaled; its columns and rows past the client
    // area are cut off.
    QImage banner(shown.size(), QImage::Format_RGB32);
    // With the ratio set, the painter takes logical coordinates, and the banner lands as it does
    // on the window.
    banner.setDevicePixelRatio(ratio);
    banner.fill(Qt::black);
    QPainter(&banner).drawPixmap(0, 0, form->banner());
    const QImage bannerArt = form->banner().toImage();
    // On a banner of one colour the comparisons below would also pass for a shifted or scaled
    // picture.
    ASSERT_NE(bannerArt.pixel(bannerArt.width() / 4, bannerArt.height() / 2),
              bannerArt.pixel(0, 0));  // the banner is not one flat colour

    // Takes a rectangle in logical coordinates and compares the device pixels under it; at ratio
    // 2, a 4 by 2 rectangle covers 8 by 4 pixels.
    const auto sameIn = [&](const QImage& a, const QImage& b, QRect logical) {
        const QRect device(logical.topLeft() * ratio, logical.size() * ratio);
        return a.copy(device) == b.copy(device);
    };
    // 160 columns stop short of the buttons, which start at 167 and 168, and of the label at 176,
    // so only the banner can show here.
    EXPECT_TRUE(sameIn(shown, banner, QRect(0, 0, 160, 170)));  // the computer at the left

    for (auto [index, picture] : {std::pair{Form1::kBegin, Form1::kBeginNormal},
                                  std::pair{Form1::kOptions, Form1::kOptionsNormal}}) {
        const QRect place = form->Command1(index).geometry().intersected(form->rect());
        // Draws the button's picture over a copy of what was shown. If the window already shows
        // that picture at that place, drawing it again changes nothing and the two stay equal.
        QImage expected = shown.copy();
        expected.setDevicePixelRatio(ratio);
        QPainter(&expected).drawPixmap(place.topLeft(), form->Image1(picture));
        EXPECT_TRUE(sameIn(shown, expected, place)) << index;
    }

    // Transparent: the label's corners show the banner; its text changes pixels to red.
    const QRect label = form->Label1().geometry();
    // The text is centred, so a patch of 4 by 2 at the top-left corner stays free of it. A label
    // with a filled background would differ from the banner here.
    EXPECT_TRUE(sameIn(shown, banner, QRect(label.topLeft(), QSize(4, 2))));
    int reddened = 0;
    for (int y = label.top() * ratio; y <= label.bottom() * ratio; ++y) {
        for (int x = label.left() * ratio; x <= label.right() * ratio; ++x) {
            const QColor now = shown.pixelColor(x, y);
            const QColor before = banner.pixelColor(x, y);
            // Counts a pixel only if red rose and neither green nor blue did. Going from (0, 0,
            // 80) to (255, 0, 0) counts; going from white to red does not, as red was already at
            // 255.
            if (now != before && now.red() > before.red() && now.green() <= before.green() &&
                now.blue() <= before.blue()) {
                ++reddened;
            }
        }
    }
    EXPECT_GT(reddened, 20);
}

// The hover state table, driven by real pointer moves through the window.
struct HoverCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::vector<QPoint> moves;
    // The pictures expected on BEGIN, and below it on the options button, once all the moves are
    // done.
    int begin;
    int options;
};

// GoogleTest finds this overload through the type's namespace and prints the case by name instead
// of as raw bytes.
void PrintTo(const HoverCase& c, std::ostream* os) {
    *os << c.name;
}

class Form1HoverTest : public Form1Test, public ::testing::WithParamInterface<HoverCase> {};

TEST_P(Form1HoverTest, PointerMovesSetThePictures) {
    ShowForm();
    // Qt drops a move to where the pointer already is; start from a point over the label,
    // whose moves reach no handler.
    QTest::mouseMove(form->windowHandle(), kLabelRestingPoint);
    // The moves go to the top-level window, so Qt itself picks the widget under each point, as it
    // does for a real pointer.
    for (const QPoint& point : GetParam().moves) QTest::mouseMove(form->windowHandle(), point);
    // Leaving the window sends no move, so it changes nothing.
    QEvent leave(QEvent::Leave);
    // Sent by hand, since the simulated pointer never really leaves the window.
    QCoreApplication::sendEvent(form.get(), &leave);

    EXPECT_EQ(Pictures(), std::pair(GetParam().begin, GetParam().options));
}

// A move over a button highlights that button and leaves the other alone, so going straight from
// one to the other leaves both highlighted. Only a move over bare window, the banner or the strip,
// sets both back to normal; the label changes nothing. As BEGIN reaches the right edge, the
// pointer can leave there without crossing bare window, and BEGIN stays highlighted.
INSTANTIATE_TEST_SUITE_P(
    StateTable, Form1HoverTest,
    ::testing::Values(
        HoverCase{"NoMove", {}, Form1::kBeginNormal, Form1::kOptionsNormal},
        HoverCase{"OverBegin", {kOverBegin}, Form1::kBeginHighlighted, Form1::kOptionsNormal},
        HoverCase{"OverOptions", {kOverOptions}, Form1::kBeginNormal, Form1::kOptionsHighlighted},
        HoverCase{"BeginThenBanner",
                  {kOverBegin, kOverBanner},
                  Form1::kBeginNormal,
                  Form1::kOptionsNormal},
        HoverCase{
            "BeginThenStrip", {kOverBegin, kOverStrip}, Form1::kBeginNormal, Form1::kOptionsNormal},
        HoverCase{"BeginStraightToOptions",
                  {kOverBegin, kOverOptions},
                  Form1::kBeginHighlighted,
                  Form1::kOptionsHighlighted},
        HoverCase{"BothThenStrip",
                  {kOverOptions, kOverBegin, kOverStrip},
                  Form1::kBeginNormal,
                  Form1::kOptionsNormal},
        HoverCase{"BeginThenLabel",
                  {kOverBegin, kOverLabel},
                  Form1::kBeginHighlighted,
                  Form1::kOptionsNormal},
        HoverCase{"BothThenLabel",
                  {kOverBegin, kOverOptions, kOverLabel},
                  Form1::kBeginHighlighted,
                  Form1::kOptionsHighlighted},
        HoverCase{"LabelAfterBanner",
                  {kOverBanner, kOverLabel},
                  Form1::kBeginNormal,
                  Form1::kOptionsNormal},
        HoverCase{"OutThroughRightEdgeFromBegin",
                  {kOverBeginLastColumn},
                  Form1::kBeginHighlighted,
                  Form1::kOptionsNormal}),
    [](const ::testing::TestParamInfo<HoverCase>& info) { return std::string(info.param.name); });

// Records, at every paint of the window, which picture BEGIN shows.
class PaintLog : public QObject {
  public:
    // The log watches from its construction on, so create it after any repaint that should not
    // count. Qt removes the filter when the log is destroyed.
    explicit PaintLog(Form1& form) : form_(form) { form_.installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &form_ && event->type() == QEvent::Paint) {
            // A filter runs before the window handles the event, so this is the picture the coming
            // paint will show.
            begin.push_back(form_.shownPicture(Form1::kBegin));
        }
        // Returning true would swallow the event and the window would not paint.
        return false;
    }
    std::vector<int> begin;

  private:
    Form1& form_;
};

TEST_F(Form1Test, OtherIndexesDoNothing) {
    ShowForm();
    // Highlighting one button first makes the start state mixed, so an index that wrongly reset or
    // highlighted a button would show in the pair.
    form->Command1_MouseMove(Form1::kOptions);
    PaintLog log(*form);
    for (int index : {-1, 2, 32767}) {
        form->Command1_MouseMove(index);
        form->Command1_Click(index);
    }
    EXPECT_EQ(Pictures(), std::pair(Form1::kBeginNormal, Form1::kOptionsHighlighted));
    EXPECT_TRUE(log.begin.empty()) << "no repaint";
    EXPECT_EQ(chooser.calls, 0);
}

TEST_F(Form1Test, ClickFlashesFiveTimesAndLeavesTheButtonHighlighted) {
    ShowForm();
    form->Command1_MouseMove(Form1::kOptions);  // the other button keeps its picture
    // Lets the repaint caused by the move above happen now, before the log starts.
    QCoreApplication::processEvents();
    PaintLog log(*form);

    form->Command1_Click(Form1::kBegin);

    std::vector<int> flash;
    // Each flash is normal, then highlighted, so five of them give ten entries that end on
    // highlighted.
    for (int i = 0; i < 5; ++i) {
        flash.push_back(Form1::kBeginNormal);
        flash.push_back(Form1::kBeginHighlighted);
    }
    // No events are processed between the click and this check. Repaints merely queued with
    // update() would be merged by Qt and not appear as ten entries.
    EXPECT_EQ(log.begin, flash) << "ten repaints, each at once";
    EXPECT_EQ(Pictures(), std::pair(Form1::kBeginHighlighted, Form1::kOptionsHighlighted));

    // The chooser has closed; BEGIN stays highlighted until the pointer moves over bare window.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->shownPicture(Form1::kBegin), Form1::kBeginHighlighted);
    QTest::mouseMove(form->windowHandle(), kOverStrip);
    EXPECT_EQ(Pictures(), std::pair(Form1::kBeginNormal, Form1::kOptionsNormal));
}

// Which pointer actions on BEGIN make a click.
struct ClickCase {
    const char* name;
    Qt::MouseButton button;
    QPoint press;
    QPoint release;
    // Whether the folder chooser is expected to open, which is how the test recognises a click on
    // BEGIN.
    bool clicks;
};

void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << c.name;
}

class Form1ClickTest : public Form1Test, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(Form1ClickTest, OnlyALeftPressAndReleaseOnTheButtonClicks) {
    ShowForm();
    const ClickCase& c = GetParam();
    // Press and release are sent separately through the window. Qt delivers the release to the
    // widget that took the press, so BEGIN sees a release outside itself and must judge by
    // position.
    QTest::mousePress(form->windowHandle(), c.button, {}, c.press);
    QTest::mouseRelease(form->windowHandle(), c.button, {}, c.release);
    EXPECT_EQ(chooser.calls, c.clicks ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pointer, Form1ClickTest,
    ::testing::Values(ClickCase{"LeftOnBegin", Qt::LeftButton, kOverBegin, kOverBegin, true},
                      ClickCase{"LeftOnClippedColumn", Qt::LeftButton, kOverBeginLastColumn,
                                kOverBeginLastColumn, true},
                      ClickCase{"RightOnBegin", Qt::RightButton, kOverBegin, kOverBegin, false},
                      ClickCase{"ReleasedOffTheButton", Qt::LeftButton, kOverBegin, kOverStrip,
                                false},
                      ClickCase{"PressedOnLabel", Qt::LeftButton, kOverLabel, kOverBegin, false}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

TEST_F(Form1Test, KeysNeverPressAButton) {
    ShowForm();
    // Makes the window active, so that the keys are not ignored merely for want of an active
    // window.
    form->activateWindow();
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab}) {
        QTest::keyClick(form->windowHandle(), key);
    }
    EXPECT_EQ(chooser.calls, 0);
}

TEST_F(Form1Test, BeginWritesThePageOfTheChosenFolderAndBeepsOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An empty file is enough: the page must list it by name, and its content is not checked.
    QFile picture(dir.filePath(QStringLiteral("sunset.jpg")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();
    chooser.answer = NarrowText(dir.path());
    ShowForm();

    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, kOverBegin);

    EXPECT_EQ(chooser.calls, 1);
    EXPECT_EQ(OwnerWidget(chooser.owner), form.get());
    EXPECT_EQ(chooser.prompts,
              std::vector<std::string>{"Select the folder containing the images for this page"});
    const QString page = PageText(dir.path());
    // The title repeats the chosen folder as it is, followed by one space, and the line ends in CR
    // and LF.
    EXPECT_TRUE(page.startsWith(kTitleStart + dir.path() + QStringLiteral(" </TITLE></HEAD>\r\n")))
        << page.left(200).toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("<IMG SRC=\"sunset.jpg\"")));
    EXPECT_EQ(beeper.beeps, 1);
    EXPECT_TRUE(warnings.shown.empty());
}

// A cancel, or a result of nothing but spaces, writes nothing, beeps not and says nothing.
class Form1CancelTest : public Form1Test, public ::testing::WithParamInterface<const char*> {};

TEST_P(Form1CancelTest, WritesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previous = QDir::currentPath();
    // If an empty answer were taken as a path, the page would land in the current folder, so that
    // is made an empty one which can be checked afterwards.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));  // where a relative path would be written
    chooser.answer = GetParam();

    form->Command1_Click(Form1::kBegin);

    // Restored before the checks and before the temporary folder is deleted, as the current folder
    // belongs to the whole process.
    QDir::setCurrent(previous);
    EXPECT_EQ(chooser.calls, 1);
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_EQ(beeper.beeps, 0);
    EXPECT_TRUE(warnings.shown.empty());
}

// The empty string stands for a cancel; the other two consist only of spaces.
INSTANTIATE_TEST_SUITE_P(EmptyResults, Form1CancelTest, ::testing::Values("", " ", "     "));

TEST_F(Form1Test, TrailingSpacesReachTheWriter) {
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString spaced = parent.filePath(QStringLiteral("pics  "));
    ASSERT_TRUE(QDir().mkdir(spaced));
    // A second folder without the spaces catches trimming: a shortened path would be valid too,
    // and the page would go there without an error.
    ASSERT_TRUE(QDir().mkdir(parent.filePath(QStringLiteral("pics"))));
    chooser.answer = NarrowText(spaced);

    form->Command1_Click(Form1::kBegin);

    EXPECT_TRUE(PageText(spaced).startsWith(kTitleStart + spaced + QStringLiteral(" </TITLE>")));
    EXPECT_TRUE(PageText(parent.filePath(QStringLiteral("pics"))).isEmpty());
    EXPECT_EQ(beeper.beeps, 1);
    EXPECT_TRUE(warnings.shown.empty());
}

TEST_F(Form1Test, WriterErrorIsShownWithoutABeep) {
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    // Lies inside a fresh temporary folder, so it cannot exist already and writing the page there
    // must fail.
    const QString missing = parent.filePath(QStringLiteral("no such folder"));
    chooser.answer = NarrowText(missing);

    form->Command1_Click(Form1::kBegin);

    // Must be an ASSERT, because the lines below read the first entry.
    ASSERT_EQ(warnings.shown.size(), 1u);
    EXPECT_EQ(OwnerWidget(warnings.shown[0].owner), form.get());
    EXPECT_EQ(warnings.shown[0].title, kCaption.toStdString());
    EXPECT_TRUE(WideText(warnings.shown[0].message).contains(missing)) << warnings.shown[0].message;
    EXPECT_EQ(beeper.beeps, 0);
    // The failed run must not have created the folder either.
    EXPECT_FALSE(QDir(missing).exists());
}

}  // namespace
}  // namespace raravoz::ui
