// The options dialog's commit on close over Qt: the widgets copied into the page options, the
// close that is refused for a bad number with the box focused and selected, and every way of
// closing.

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
// The commit on close takes what the widgets show, however it was put there.

TEST(Form2Commit, CopiesWhatTheWidgetsShow) {
    PageOptions options;
    options.sBackColor = "FF0000";
    FakePlatform fakes;
    Form2 dlg(options, fakes.platform);
    dlg.Check1()->setChecked(true);
    dlg.Text1(Form2::kHeight)->setText(" +120 ");
    dlg.Text1(Form2::kWidth)->setText("80");
    dlg.Check2(Form2::kGif)->click();
    dlg.Check2(Form2::kOther)->click();
    dlg.Text2()->setText("  *.png;  ");
    dlg.Check3()->setChecked(true);
    dlg.Text3()->setText(QString::fromUtf8(" /home/ann/my pics/Grüße.gif "));
    dlg.Check4()->setChecked(true);
    dlg.Text1(Form2::kBorderWidth)->setText("-2");
    dlg.Text1(Form2::kColumns)->setText("12");
    dlg.Check5()->setChecked(false);
    dlg.Check6()->click();

    ASSERT_TRUE(dlg.close());
    PageOptions expected;
    expected.sBackColor = "FF0000";
    expected.bSpecifySize = kTrue;
    expected.nImageHeight = 120;
    expected.nImageWidth = 80;
    expected.sFilePattern = "*.png;*.bmp;*.jpg;*.jpeg";
    expected.sBackPicture = " /home/ann/my pics/Grüße.gif ";
    expected.nBorder = -2;
    expected.nColumns = 12;
    expected.bCenterTable = kFalse;
    expected.bShowFilenames = kTrue;
    EXPECT_EQ(options, expected);
    EXPECT_TRUE(fakes.warnings.shown.empty());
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
    PageOptions options;
    options.sBackColor = "FF0000";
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
    EXPECT_EQ(OwnerWidget(fakes.warnings.shown[0].owner), &dlg);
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
        BadNumberCase{"WidthOutOfRange",
                      [](Form2& d) {
                          d.Check1()->setChecked(true);
                          d.Text1(Form2::kWidth)->setText("40000");
                      },
                      "Text1_0", "Width must be a whole number from -32768 to 32767."},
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
