// The options dialog's commit on close: the controls copied into the page options, the close
// that is refused for a bad number, and every way of closing.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/page_options.h"
#include "fakes.h"
#include "ui/form2.h"

namespace raravoz::ui {
namespace {

using testing::FakePlatform;

// ---------------------------------------------------------------------------------------------
// The commit on close, for a table of control states.

// The record the commit starts from: colours set, so the table shows the commit leaves them.
PageOptions StartRecord() {
    PageOptions o;
    o.sBackColor = "FF0000";
    o.sTextColor = "000080";
    return o;
}

// What a close without changes leaves: the rebuilt pattern list and no sizes.
PageOptions AfterPlainClose() {
    PageOptions o = StartRecord();
    o.sFilePattern = ";*.gif;*.bmp;*.jpg;*.jpeg";
    o.nImageHeight = 0;
    o.nImageWidth = 0;
    return o;
}

struct CommitCase {
    const char* name;
    std::function<void(Form2&)> set;
    std::function<void(PageOptions&)> committed;  // changes from AfterPlainClose
};

void PrintTo(const CommitCase& c, std::ostream* os) {
    *os << c.name;
}

// Ticks only the given file types; the pattern box gets the text when "Other files" is ticked.
void FileTypes(Form2& dlg, bool gif, bool jpeg, bool bitmap, bool other, const char* text = "") {
    dlg.Check2(Form2::kGif)->setChecked(gif);
    dlg.Check2(Form2::kJpeg)->setChecked(jpeg);
    dlg.Check2(Form2::kBitmap)->setChecked(bitmap);
    dlg.Check2(Form2::kOther)->setChecked(other);
    dlg.Text2()->setText(QString::fromUtf8(text));
}

class CommitTest : public ::testing::TestWithParam<CommitCase> {};

TEST_P(CommitTest, CopiesTheControlsIntoTheRecord) {
    PageOptions options = StartRecord();
    FakePlatform fakes;
    Form2 dlg(options, fakes.platform);
    GetParam().set(dlg);

    ASSERT_TRUE(dlg.close());
    PageOptions expected = AfterPlainClose();
    GetParam().committed(expected);
    EXPECT_EQ(options.sFilePattern, expected.sFilePattern);
    EXPECT_EQ(options, expected);
    EXPECT_TRUE(fakes.warnings.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    ControlStates, CommitTest,
    ::testing::Values(
        CommitCase{"NothingChanged", [](Form2&) {}, [](PageOptions&) {}},
        CommitCase{"NoFileTypes", [](Form2& d) { FileTypes(d, false, false, false, false); },
                   [](PageOptions& o) { o.sFilePattern = ""; }},
        CommitCase{"BitmapAndJpegInFixedOrder",
                   [](Form2& d) { FileTypes(d, false, true, true, false); },
                   [](PageOptions& o) { o.sFilePattern = ";*.bmp;*.jpg;*.jpeg"; }},
        CommitCase{"OtherTrimmedWithOneSemicolonDropped",
                   [](Form2& d) { FileTypes(d, true, false, false, true, "  *.png;  "); },
                   [](PageOptions& o) { o.sFilePattern = "*.png;*.gif"; }},
        CommitCase{"OtherWithTwoSemicolonsKeepsOne",
                   [](Form2& d) { FileTypes(d, true, false, false, true, "*.png;;"); },
                   [](PageOptions& o) { o.sFilePattern = "*.png;;*.gif"; }},
        CommitCase{
            "OtherWithAllTypes",
            [](Form2& d) { FileTypes(d, true, true, true, true, "*.png; *.tif"); },
            [](PageOptions& o) { o.sFilePattern = "*.png; *.tif;*.gif;*.bmp;*.jpg;*.jpeg"; }},
        CommitCase{"OtherSpacesOnly",
                   [](Form2& d) { FileTypes(d, false, false, false, true, "   "); },
                   [](PageOptions& o) { o.sFilePattern = ""; }},
        CommitCase{"OtherSemicolonOnly",
                   [](Form2& d) { FileTypes(d, false, false, false, true, ";"); },
                   [](PageOptions& o) { o.sFilePattern = ""; }},
        CommitCase{"OtherUntickedIgnoresItsText",
                   [](Form2& d) { FileTypes(d, true, true, true, false, "*.png"); },
                   [](PageOptions&) {}},
        CommitCase{"SizesHeightLeftWidthRight",
                   [](Form2& d) {
                       d.Check1()->setChecked(true);
                       d.Text1(Form2::kHeight)->setText("120");
                       d.Text1(Form2::kWidth)->setText("80");
                   },
                   [](PageOptions& o) {
                       o.bSpecifySize = kTrue;
                       o.nImageHeight = 120;
                       o.nImageWidth = 80;
                   }},
        CommitCase{"SizesWithSignsAndSpaces",
                   [](Form2& d) {
                       d.Check1()->setChecked(true);
                       d.Text1(Form2::kHeight)->setText(" +7 ");
                       d.Text1(Form2::kWidth)->setText("-32768");
                   },
                   [](PageOptions& o) {
                       o.bSpecifySize = kTrue;
                       o.nImageHeight = 7;
                       o.nImageWidth = -32768;
                   }},
        // Unticked boxes are not read, so even text that is not a number goes through.
        CommitCase{"SizesUntickedNotRead",
                   [](Form2& d) {
                       d.Text1(Form2::kHeight)->setText("abc");
                       d.Text1(Form2::kWidth)->setText("");
                   },
                   [](PageOptions&) {}},
        CommitCase{"BorderUnticked", [](Form2& d) { d.Text1(Form2::kBorderWidth)->setText("5"); },
                   [](PageOptions&) {}},
        CommitCase{"BorderTicked",
                   [](Form2& d) {
                       d.Check4()->setChecked(true);
                       d.Text1(Form2::kBorderWidth)->setText("-2");
                   },
                   [](PageOptions& o) { o.nBorder = -2; }},
        CommitCase{"PictureUntickedLosesPath",
                   [](Form2& d) { d.Text3()->setText("/home/ann/back.gif"); }, [](PageOptions&) {}},
        CommitCase{"PicturePathKeptWithSpaces",
                   [](Form2& d) {
                       d.Check3()->setChecked(true);
                       d.Text3()->setText(QString::fromUtf8(" /home/ann/my pics/Grüße.gif "));
                   },
                   [](PageOptions& o) { o.sBackPicture = " /home/ann/my pics/Grüße.gif "; }},
        CommitCase{"ColumnsCentringFilenames",
                   [](Form2& d) {
                       d.Text1(Form2::kColumns)->setText("12");
                       d.Check5()->setChecked(false);
                       d.Check6()->setChecked(true);
                   },
                   [](PageOptions& o) {
                       o.nColumns = 12;
                       o.bCenterTable = kFalse;
                       o.bShowFilenames = kTrue;
                   }}),
    [](const ::testing::TestParamInfo<CommitCase>& info) { return std::string(info.param.name); });

// Flags come back as -1 whatever non-zero value they held, and a path survives the round trip.
TEST(Form2Commit, ReopeningShowsWhatWasCommitted) {
    PageOptions options;
    options.bCenterTable = 5;
    options.bShowFilenames = 3;
    options.sBackPicture = "/home/ann/Grüße.gif";
    FakePlatform fakes;
    {
        Form2 dlg(options, fakes.platform);
        ASSERT_TRUE(dlg.close());
    }
    EXPECT_EQ(options.bCenterTable, kTrue);
    EXPECT_EQ(options.bShowFilenames, kTrue);
    EXPECT_EQ(options.sBackPicture, "/home/ann/Grüße.gif");

    Form2 again(options, fakes.platform);
    EXPECT_EQ(again.Text1(Form2::kHeight)->text(), "0");
    EXPECT_EQ(again.Text1(Form2::kWidth)->text(), "0");
    EXPECT_EQ(again.Text3()->text(), QString::fromUtf8("/home/ann/Grüße.gif"));
}

// ---------------------------------------------------------------------------------------------
// Refused closes: a bad number in a box the commit reads.

struct BadNumberCase {
    const char* name;
    std::function<void(Form2&)> set;
    const char* box;  // the box that gets the focus
    const char* message;
};

void PrintTo(const BadNumberCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedCloseTest : public ::testing::TestWithParam<BadNumberCase> {};

TEST_P(RefusedCloseTest, KeepsTheDialogAndTheRecord) {
    PageOptions options = StartRecord();
    options.nColumns = 6;
    options.nImageHeight = 33;
    const PageOptions before = options;
    FakePlatform fakes;
    Form2 dlg(options, fakes.platform);
    dlg.show();
    GetParam().set(dlg);

    EXPECT_FALSE(dlg.close());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(options, before);
    ASSERT_EQ(fakes.warnings.shown.size(), 1u);
    EXPECT_EQ(fakes.warnings.shown[0].title, "Options:");
    EXPECT_EQ(fakes.warnings.shown[0].message, GetParam().message);
    auto* box = dlg.findChild<QLineEdit*>(GetParam().box);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(dlg.focusWidget(), box);
    EXPECT_EQ(box->selectedText(), box->text());
    if (!box->text().isEmpty()) {
        EXPECT_TRUE(box->hasSelectedText());
    }

    // Once the numbers are mended the close goes ahead.
    for (int i : {Form2::kWidth, Form2::kHeight, Form2::kBorderWidth, Form2::kColumns})
        dlg.Text1(i)->setText("9");
    EXPECT_TRUE(dlg.close());
    EXPECT_FALSE(dlg.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    BadNumbers, RefusedCloseTest,
    ::testing::Values(
        BadNumberCase{"ColumnsLetters", [](Form2& d) { d.Text1(Form2::kColumns)->setText("four"); },
                      "Text1_4", "Images on each row must be a whole number from 1 to 32767."},
        BadNumberCase{"ColumnsEmpty", [](Form2& d) { d.Text1(Form2::kColumns)->setText(""); },
                      "Text1_4", "Images on each row must be a whole number from 1 to 32767."},
        BadNumberCase{"ColumnsZero", [](Form2& d) { d.Text1(Form2::kColumns)->setText("0"); },
                      "Text1_4", "Images on each row must be a whole number from 1 to 32767."},
        BadNumberCase{"ColumnsNegative", [](Form2& d) { d.Text1(Form2::kColumns)->setText("-2"); },
                      "Text1_4", "Images on each row must be a whole number from 1 to 32767."},
        BadNumberCase{"HeightFraction",
                      [](Form2& d) {
                          d.Check1()->setChecked(true);
                          d.Text1(Form2::kHeight)->setText("12.5");
                      },
                      "Text1_1", "Height must be a whole number from -32768 to 32767."},
        BadNumberCase{"WidthOutOfRange",
                      [](Form2& d) {
                          d.Check1()->setChecked(true);
                          d.Text1(Form2::kWidth)->setText("40000");
                      },
                      "Text1_0", "Width must be a whole number from -32768 to 32767."},
        // The first bad box in the commit's order is the one named.
        BadNumberCase{"HeightBeforeColumns",
                      [](Form2& d) {
                          d.Check1()->setChecked(true);
                          d.Text1(Form2::kHeight)->setText("");
                          d.Text1(Form2::kColumns)->setText("x");
                      },
                      "Text1_1", "Height must be a whole number from -32768 to 32767."},
        BadNumberCase{"BorderOutOfRange",
                      [](Form2& d) {
                          d.Check4()->setChecked(true);
                          d.Text1(Form2::kBorderWidth)->setText("-40000");
                      },
                      "Text1_3", "Border width must be a whole number from -32768 to 32767."}),
    [](const ::testing::TestParamInfo<BadNumberCase>& info) {
        return std::string(info.param.name);
    });

// The window system's close (close box, window menu, Alt+F4) ends exec() and commits once;
// the dialog's own accept() and done() take the same way.
TEST(Form2Closing, EveryWayOutCommitsAndEndsTheModalLoop) {
    using Closer = std::function<void(Form2&)>;
    const std::vector<std::pair<const char*, Closer>> ways = {
        {"window system", [](Form2& d) { d.windowHandle()->close(); }},
        {"close()", [](Form2& d) { d.close(); }},
        {"accept()", [](Form2& d) { d.accept(); }},
        {"done()", [](Form2& d) { d.done(QDialog::Rejected); }},
    };
    for (const auto& [name, closer] : ways) {
        PageOptions options;
        FakePlatform fakes;
        Form2 dlg(options, fakes.platform);
        int attempts = 0;
        const Closer close = closer;
        QTimer::singleShot(0, &dlg, [&] {
            // First a refused close, which keeps the loop running, then a good one.
            dlg.Text1(Form2::kColumns)->setText("none");
            close(dlg);
            ++attempts;
            dlg.Text1(Form2::kColumns)->setText("7");
            QTimer::singleShot(0, &dlg, [&] {
                close(dlg);
                ++attempts;
            });
        });
        dlg.exec();
        EXPECT_EQ(attempts, 2) << name;
        EXPECT_FALSE(dlg.isVisible()) << name;
        EXPECT_EQ(options.nColumns, 7) << name;
        EXPECT_EQ(fakes.warnings.shown.size(), 1u) << name;
    }
}

}  // namespace
}  // namespace raravoz::ui
