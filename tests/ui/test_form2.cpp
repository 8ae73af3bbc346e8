// The options dialog's behaviour: what it shows when it opens, its enabling rules, the colour
// and picture choosers, the commit on close and the close that is refused, and the keys.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <array>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "core/page_options.h"
#include "fakes.h"
#include "ui/form2.h"

namespace raravoz::ui {
namespace {

using testing::FakeDlg1;
using testing::FakePlatform;

// Everything the dialog shows that LoadOptions or an enabling rule can change.
struct DialogState {
    bool check1 = false;
    QString height = "100";  // Text1(1)
    QString width = "100";   // Text1(0)
    bool heightEnabled = false;
    bool widthEnabled = false;
    std::array<bool, 4> check2{true, true, true, false};
    QString text2;
    bool text2Enabled = false;
    QString backCaption = "Background Color (default)";
    QString textCaption = "Text Color (default)";
    bool check3 = false;
    QString text3;
    bool text3Enabled = false;
    bool command1Enabled = false;
    bool check4 = false;
    QString border = "1";  // Text1(3)
    bool borderEnabled = false;
    bool check5 = true;
    bool check6 = false;
    QString columns = "4";  // Text1(4)
    // Text1(4), Check1, Check2(0..3), Check5, Check6 and both "?" buttons: no rule governs them.
    bool ungovernedEnabled = true;
    QString focus = "Check1";

    bool operator==(const DialogState&) const = default;
};

void PrintTo(const DialogState& s, std::ostream* os) {
    auto b = [](bool v) { return v ? "1" : "0"; };
    *os << "{Check1 " << b(s.check1) << ", Text1(1) '" << s.height.toStdString() << "' "
        << b(s.heightEnabled) << ", Text1(0) '" << s.width.toStdString() << "' "
        << b(s.widthEnabled) << ", Check2 " << b(s.check2[0]) << b(s.check2[1]) << b(s.check2[2])
        << b(s.check2[3]) << ", Text2 '" << s.text2.toStdString() << "' " << b(s.text2Enabled)
        << ", '" << s.backCaption.toStdString() << "', '" << s.textCaption.toStdString()
        << "', Check3 " << b(s.check3) << ", Text3 '" << s.text3.toStdString() << "' "
        << b(s.text3Enabled) << ", Command1 " << b(s.command1Enabled) << ", Check4 " << b(s.check4)
        << ", Text1(3) '" << s.border.toStdString() << "' " << b(s.borderEnabled) << ", Check5 "
        << b(s.check5) << ", Check6 " << b(s.check6) << ", Text1(4) '" << s.columns.toStdString()
        << "', others enabled " << b(s.ungovernedEnabled) << ", focus " << s.focus.toStdString()
        << "}";
}

DialogState Snapshot(const Form2& dlg) {
    DialogState s;
    s.check1 = dlg.Check1()->isChecked();
    s.height = dlg.Text1(1)->text();
    s.width = dlg.Text1(0)->text();
    s.heightEnabled = dlg.Text1(1)->isEnabled();
    s.widthEnabled = dlg.Text1(0)->isEnabled();
    for (int i = 0; i < 4; ++i) s.check2[static_cast<std::size_t>(i)] = dlg.Check2(i)->isChecked();
    s.text2 = dlg.Text2()->text();
    s.text2Enabled = dlg.Text2()->isEnabled();
    s.backCaption = dlg.Label2(0)->text();
    s.textCaption = dlg.Label2(1)->text();
    s.check3 = dlg.Check3()->isChecked();
    s.text3 = dlg.Text3()->text();
    s.text3Enabled = dlg.Text3()->isEnabled();
    s.command1Enabled = dlg.Command1()->isEnabled();
    s.check4 = dlg.Check4()->isChecked();
    s.border = dlg.Text1(3)->text();
    s.borderEnabled = dlg.Text1(3)->isEnabled();
    s.check5 = dlg.Check5()->isChecked();
    s.check6 = dlg.Check6()->isChecked();
    s.columns = dlg.Text1(4)->text();
    s.ungovernedEnabled = true;
    for (const QWidget* w : std::initializer_list<const QWidget*>{
             dlg.Text1(4), dlg.Check1(), dlg.Check2(0), dlg.Check2(1), dlg.Check2(2), dlg.Check2(3),
             dlg.Check5(), dlg.Check6(), dlg.Command2(0), dlg.Command2(1)})
        s.ungovernedEnabled = s.ungovernedEnabled && w->isEnabled();
    s.focus = dlg.focusWidget() != nullptr ? dlg.focusWidget()->objectName() : QString();
    return s;
}

// ---------------------------------------------------------------------------------------------
// Opening: LoadOptions for a table of records.

struct LoadCase {
    const char* name;
    std::function<void(PageOptions&)> record;
    std::function<void(DialogState&)> shown;  // changes from the design state
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadOptionsTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadOptionsTest, ShowsTheRecord) {
    PageOptions options;
    GetParam().record(options);
    const PageOptions before = options;
    FakePlatform fakes;
    Form2 dlg(options, fakes.platform);

    DialogState expected;
    GetParam().shown(expected);
    EXPECT_EQ(Snapshot(dlg), expected);
    EXPECT_EQ(options, before) << "opening must not change the options";
}

INSTANTIATE_TEST_SUITE_P(
    Records, LoadOptionsTest,
    ::testing::Values(
        // The first opening after start: the design values and the focus on Check1.
        LoadCase{"Defaults", [](PageOptions&) {}, [](DialogState&) {}},
        LoadCase{"SizesSet",
                 [](PageOptions& o) {
                     o.bSpecifySize = kTrue;
                     o.nImageHeight = 120;
                     o.nImageWidth = 80;
                 },
                 [](DialogState& s) {
                     s.check1 = true;
                     s.height = "120";
                     s.width = "80";
                     s.heightEnabled = s.widthEnabled = true;
                     s.focus = "Text1_1";
                 }},
        // After a close without sizes: the zeros show in the disabled boxes.
        LoadCase{"SizesZeroNotSet", [](PageOptions& o) { o.nImageHeight = o.nImageWidth = 0; },
                 [](DialogState& s) { s.height = s.width = "0"; }},
        LoadCase{"BorderSet", [](PageOptions& o) { o.nBorder = 3; },
                 [](DialogState& s) {
                     s.check4 = true;
                     s.border = "3";
                     s.borderEnabled = true;
                 }},
        LoadCase{"NegativeNumbers",
                 [](PageOptions& o) {
                     o.nColumns = -2;
                     o.nBorder = -7;
                     o.nImageHeight = -32768;
                 },
                 [](DialogState& s) {
                     s.columns = "-2";
                     s.check4 = true;
                     s.border = "-7";
                     s.borderEnabled = true;
                     s.height = "-32768";
                 }},
        LoadCase{"CentringOff", [](PageOptions& o) { o.bCenterTable = 0; },
                 [](DialogState& s) { s.check5 = false; }},
        LoadCase{"CentringOtherNonZero", [](PageOptions& o) { o.bCenterTable = 5; },
                 [](DialogState&) {}},
        LoadCase{"ShowFilenamesAnyNonZero", [](PageOptions& o) { o.bShowFilenames = 1; },
                 [](DialogState& s) { s.check6 = true; }},
        LoadCase{"BackgroundPicture",
                 [](PageOptions& o) { o.sBackPicture = "/home/ann/my pics/Grüße.gif"; },
                 [](DialogState& s) {
                     s.check3 = true;
                     s.text3 = QString::fromUtf8("/home/ann/my pics/Grüße.gif");
                     s.text3Enabled = s.command1Enabled = true;
                 }},
        LoadCase{"Colours",
                 [](PageOptions& o) {
                     o.sBackColor = "FF8000";
                     o.sTextColor = "000080";
                 },
                 [](DialogState& s) {
                     s.backCaption = "Background Color (FF8000)";
                     s.textCaption = "Text Color (000080)";
                 }},
        // The file-type boxes always open as designed, whatever the pattern list holds.
        LoadCase{"PatternListIgnored", [](PageOptions& o) { o.sFilePattern = "*.png"; },
                 [](DialogState&) {}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Enabling rules, run by the user's clicks as by LoadOptions.

TEST(Form2EnablingRules, EachBoxGovernsItsControlsOnly) {
    PageOptions options;
    FakePlatform fakes;
    Form2 dlg(options, fakes.platform);
    dlg.Text1(1)->setText("12");
    dlg.Text2()->setText("*.png");

    // Each box with what a change to it may change: its own state and the controls it governs.
    struct Rule {
        QCheckBox* box;
        std::function<void(DialogState&, bool)> change;
    };
    const std::vector<Rule> rules = {
        {dlg.Check1(),
         [](DialogState& s, bool on) { s.check1 = s.heightEnabled = s.widthEnabled = on; }},
        {dlg.Check2(3), [](DialogState& s, bool on) { s.check2[3] = s.text2Enabled = on; }},
        {dlg.Check3(),
         [](DialogState& s, bool on) { s.check3 = s.text3Enabled = s.command1Enabled = on; }},
        {dlg.Check4(), [](DialogState& s, bool on) { s.check4 = s.borderEnabled = on; }},
        {dlg.Check2(0), [](DialogState& s, bool on) { s.check2[0] = on; }},
        {dlg.Check2(1), [](DialogState& s, bool on) { s.check2[1] = on; }},
        {dlg.Check2(2), [](DialogState& s, bool on) { s.check2[2] = on; }},
        {dlg.Check5(), [](DialogState& s, bool on) { s.check5 = on; }},
        {dlg.Check6(), [](DialogState& s, bool on) { s.check6 = on; }},
    };
    for (const Rule& rule : rules) {
        for (int click = 0; click < 2; ++click) {
            DialogState expected = Snapshot(dlg);
            rule.box->click();
            rule.change(expected, rule.box->isChecked());
            EXPECT_EQ(Snapshot(dlg), expected)
                << rule.box->objectName().toStdString() << " click " << click;
        }
    }
    // Disabling a box never clears its text.
    EXPECT_EQ(dlg.Text1(1)->text(), "12");
    EXPECT_EQ(dlg.Text2()->text(), "*.png");
}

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
    dlg.Check2(0)->setChecked(gif);
    dlg.Check2(1)->setChecked(jpeg);
    dlg.Check2(2)->setChecked(bitmap);
    dlg.Check2(3)->setChecked(other);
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
                       d.Text1(1)->setText("120");
                       d.Text1(0)->setText("80");
                   },
                   [](PageOptions& o) {
                       o.bSpecifySize = kTrue;
                       o.nImageHeight = 120;
                       o.nImageWidth = 80;
                   }},
        CommitCase{"SizesWithSignsAndSpaces",
                   [](Form2& d) {
                       d.Check1()->setChecked(true);
                       d.Text1(1)->setText(" +7 ");
                       d.Text1(0)->setText("-32768");
                   },
                   [](PageOptions& o) {
                       o.bSpecifySize = kTrue;
                       o.nImageHeight = 7;
                       o.nImageWidth = -32768;
                   }},
        // Unticked boxes are not read, so even text that is not a number goes through.
        CommitCase{"SizesUntickedNotRead",
                   [](Form2& d) {
                       d.Text1(1)->setText("abc");
                       d.Text1(0)->setText("");
                   },
                   [](PageOptions&) {}},
        CommitCase{"BorderUnticked", [](Form2& d) { d.Text1(3)->setText("5"); },
                   [](PageOptions&) {}},
        CommitCase{"BorderTicked",
                   [](Form2& d) {
                       d.Check4()->setChecked(true);
                       d.Text1(3)->setText("-2");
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
                       d.Text1(4)->setText("12");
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
    EXPECT_EQ(again.Text1(1)->text(), "0");
    EXPECT_EQ(again.Text1(0)->text(), "0");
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
    for (int i : {0, 1, 3, 4}) dlg.Text1(i)->setText("9");
    EXPECT_TRUE(dlg.close());
    EXPECT_FALSE(dlg.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    BadNumbers, RefusedCloseTest,
    ::testing::Values(
        BadNumberCase{"ColumnsLetters", [](Form2& d) { d.Text1(4)->setText("four"); }, "Text1_4",
                      "Images on each row must be a whole number from 1 to 32767."},
        BadNumberCase{"ColumnsEmpty", [](Form2& d) { d.Text1(4)->setText(""); }, "Text1_4",
                      "Images on each row must be a whole number from 1 to 32767."},
        BadNumberCase{"ColumnsZero", [](Form2& d) { d.Text1(4)->setText("0"); }, "Text1_4",
                      "Images on each row must be a whole number from 1 to 32767."},
        BadNumberCase{"ColumnsNegative", [](Form2& d) { d.Text1(4)->setText("-2"); }, "Text1_4",
                      "Images on each row must be a whole number from 1 to 32767."},
        BadNumberCase{"HeightFraction",
                      [](Form2& d) {
                          d.Check1()->setChecked(true);
                          d.Text1(1)->setText("12.5");
                      },
                      "Text1_1", "Height must be a whole number from -32768 to 32767."},
        BadNumberCase{"WidthOutOfRange",
                      [](Form2& d) {
                          d.Check1()->setChecked(true);
                          d.Text1(0)->setText("40000");
                      },
                      "Text1_0", "Width must be a whole number from -32768 to 32767."},
        // The first bad box in the commit's order is the one named.
        BadNumberCase{"HeightBeforeColumns",
                      [](Form2& d) {
                          d.Check1()->setChecked(true);
                          d.Text1(1)->setText("");
                          d.Text1(4)->setText("x");
                      },
                      "Text1_1", "Height must be a whole number from -32768 to 32767."},
        BadNumberCase{"BorderOutOfRange",
                      [](Form2& d) {
                          d.Check4()->setChecked(true);
                          d.Text1(3)->setText("-40000");
                      },
                      "Text1_3", "Border width must be a whole number from -32768 to 32767."}),
    [](const ::testing::TestParamInfo<BadNumberCase>& info) {
        return std::string(info.param.name);
    });

// ---------------------------------------------------------------------------------------------
// The colour chooser.

TEST(Form2Colours, ChosenColourIsStoredAtOnceAndShown) {
    PageOptions options;
    FakePlatform fakes;
    fakes.dlg1.colors = {std::uint32_t{0x0000FF}, std::uint32_t{0x000000}};
    Form2 dlg(options, fakes.platform);

    dlg.Command2(0)->click();  // red: red in the lowest byte
    EXPECT_EQ(options.sBackColor, "FF0000");
    EXPECT_EQ(dlg.Label2(0)->text(), "Background Color (FF0000)");
    dlg.Command2(1)->click();  // black: six zeros
    EXPECT_EQ(options.sTextColor, "000000");
    EXPECT_EQ(dlg.Label2(1)->text(), "Text Color (000000)");
    EXPECT_EQ(options.sBackColor, "FF0000");
    EXPECT_EQ(dlg.Label2(0)->text(), "Background Color (FF0000)");

    // The commit leaves the colours as chosen.
    ASSERT_TRUE(dlg.close());
    EXPECT_EQ(options.sBackColor, "FF0000");
    EXPECT_EQ(options.sTextColor, "000000");
}

TEST(Form2Colours, AnyFailureAfterAnEarlierChoiceGivesDefault) {
    for (const FakeDlg1::ColorOutcome failure :
         {FakeDlg1::ColorOutcome{FakeDlg1::Cancel{}},
          FakeDlg1::ColorOutcome{FakeDlg1::OtherFailure{}}}) {
        PageOptions options;
        options.sBackColor = "00FF00";
        FakePlatform fakes;
        fakes.dlg1.colors = {std::uint32_t{0x800000}, failure};
        Form2 dlg(options, fakes.platform);

        dlg.Command2(1)->click();
        EXPECT_EQ(options.sTextColor, "000080");
        dlg.Command2(1)->click();
        EXPECT_EQ(options.sTextColor, "default");
        EXPECT_EQ(dlg.Label2(1)->text(), "Text Color (default)");
        EXPECT_EQ(options.sBackColor, "00FF00") << "the other colour stays";
        EXPECT_EQ(fakes.dlg1.colorShows, 2);
    }
}

// ---------------------------------------------------------------------------------------------
// The background picture chooser.

TEST(Form2Picture, ChosenPathGoesIntoTheBoxAndCancelKeepsIt) {
    PageOptions options;
    FakePlatform fakes;
    fakes.dlg1.files = {QString("/home/ann/back.gif"), FakeDlg1::Cancel{}};
    Form2 dlg(options, fakes.platform);
    dlg.Check3()->click();
    ASSERT_TRUE(dlg.Command1()->isEnabled());

    dlg.Command1()->click();
    EXPECT_EQ(dlg.Text3()->text(), "/home/ann/back.gif");
    EXPECT_TRUE(options.sBackPicture.empty()) << "only the commit stores the path";
    dlg.Command1()->click();
    EXPECT_EQ(dlg.Text3()->text(), "/home/ann/back.gif");
    EXPECT_EQ(fakes.dlg1.openShows, 2);

    ASSERT_TRUE(dlg.close());
    EXPECT_EQ(options.sBackPicture, "/home/ann/back.gif");
}

// ---------------------------------------------------------------------------------------------
// Keys and the ways out.

class Form2Shown : public ::testing::Test {
  protected:
    void SetUp() override {
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }
    QWidget* Focused() const { return QApplication::focusWidget(); }
    QStringList TabRound() {
        QStringList names;
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(Focused(), Qt::Key_Tab);
            names << Focused()->objectName();
        }
        return names;
    }

    PageOptions options;
    FakePlatform fakes;
    Form2 dlg{options, fakes.platform};
};

TEST_F(Form2Shown, EnterAndEscapeLeaveTheDialogOpen) {
    const PageOptions before = options;
    for (QWidget* target :
         {static_cast<QWidget*>(dlg.Text1(4)), static_cast<QWidget*>(dlg.Command2(0)),
          static_cast<QWidget*>(dlg.Check5())}) {
        target->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(target, key);
            EXPECT_TRUE(dlg.isVisible()) << target->objectName().toStdString() << " " << key;
        }
    }
    EXPECT_EQ(fakes.dlg1.colorShows, 0) << "Enter must not press a button";
    EXPECT_EQ(options, before) << "nothing was committed";
}

TEST_F(Form2Shown, TabFollowsTheFocusOrderSkippingDisabledControls) {
    EXPECT_EQ(Focused(), dlg.Check1());
    EXPECT_EQ(TabRound().mid(0, 12),
              QStringList({"Check2_3", "Check2_2", "Check2_1", "Check2_0", "Check3", "Command2_0",
                           "Command2_1", "Check4", "Text1_4", "Check5", "Check6", "Check1"}));

    for (QCheckBox* box : {dlg.Check1(), dlg.Check2(3), dlg.Check3(), dlg.Check4()})
        box->setChecked(true);
    dlg.Check6()->setFocus();
    EXPECT_EQ(TabRound().mid(0, 18),
              QStringList({"Text1_1", "Text1_0", "Check1", "Check2_3", "Check2_2", "Check2_1",
                           "Check2_0", "Text2", "Check3", "Text3", "Command1", "Command2_0",
                           "Command2_1", "Check4", "Text1_3", "Text1_4", "Check5", "Check6"}));
}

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
            dlg.Text1(4)->setText("none");
            close(dlg);
            ++attempts;
            dlg.Text1(4)->setText("7");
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
