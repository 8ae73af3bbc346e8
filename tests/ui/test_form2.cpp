// The options dialog's behaviour at opening and while open: what it shows, its enabling
// rules, the focus and its frame, and the keys.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOption>
#include <QTest>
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

using testing::FakePlatform;

// Everything the dialog shows that LoadOptions or an enabling rule can change.
struct DialogState {
    bool check1 = false;
    QString height = "100";  // Text1(kHeight)
    QString width = "100";   // Text1(kWidth)
    bool heightEnabled = false;
    bool widthEnabled = false;
    std::array<bool, 4> check2{true, true, true,
                               false};  // by Check2 index: GIF, JPEG, Bitmap, Other
    QString text2;
    bool text2Enabled = false;
    QString backCaption = "Background Color (default)";
    QString textCaption = "Text Color (default)";
    bool check3 = false;
    QString text3;
    bool text3Enabled = false;
    bool command1Enabled = false;
    bool check4 = false;
    QString border = "1";  // Text1(kBorderWidth)
    bool borderEnabled = false;
    bool check5 = true;
    bool check6 = false;
    QString columns = "4";  // Text1(kColumns)
    // Text1(kColumns), Check1, every Check2, Check5, Check6 and both "?" buttons: no rule
    // governs them.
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
    s.height = dlg.Text1(Form2::kHeight)->text();
    s.width = dlg.Text1(Form2::kWidth)->text();
    s.heightEnabled = dlg.Text1(Form2::kHeight)->isEnabled();
    s.widthEnabled = dlg.Text1(Form2::kWidth)->isEnabled();
    for (int i = 0; i < 4; ++i) s.check2[static_cast<std::size_t>(i)] = dlg.Check2(i)->isChecked();
    s.text2 = dlg.Text2()->text();
    s.text2Enabled = dlg.Text2()->isEnabled();
    s.backCaption = dlg.Label2(Form2::kBackColor)->text();
    s.textCaption = dlg.Label2(Form2::kTextColor)->text();
    s.check3 = dlg.Check3()->isChecked();
    s.text3 = dlg.Text3()->text();
    s.text3Enabled = dlg.Text3()->isEnabled();
    s.command1Enabled = dlg.Command1()->isEnabled();
    s.check4 = dlg.Check4()->isChecked();
    s.border = dlg.Text1(Form2::kBorderWidth)->text();
    s.borderEnabled = dlg.Text1(Form2::kBorderWidth)->isEnabled();
    s.check5 = dlg.Check5()->isChecked();
    s.check6 = dlg.Check6()->isChecked();
    s.columns = dlg.Text1(Form2::kColumns)->text();
    s.ungovernedEnabled = true;
    for (const QWidget* w : std::initializer_list<const QWidget*>{
             dlg.Text1(Form2::kColumns), dlg.Check1(), dlg.Check2(Form2::kGif),
             dlg.Check2(Form2::kJpeg), dlg.Check2(Form2::kBitmap), dlg.Check2(Form2::kOther),
             dlg.Check5(), dlg.Check6(), dlg.Command2(Form2::kBackColor),
             dlg.Command2(Form2::kTextColor)})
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
    dlg.Text1(Form2::kHeight)->setText("12");
    dlg.Text2()->setText("*.png");

    // Each box with what a change to it may change: its own state and the controls it governs.
    struct Rule {
        QCheckBox* box;
        std::function<void(DialogState&, bool)> change;
    };
    const std::vector<Rule> rules = {
        {dlg.Check1(),
         [](DialogState& s, bool on) { s.check1 = s.heightEnabled = s.widthEnabled = on; }},
        {dlg.Check2(Form2::kOther),
         [](DialogState& s, bool on) { s.check2[3] = s.text2Enabled = on; }},
        {dlg.Check3(),
         [](DialogState& s, bool on) { s.check3 = s.text3Enabled = s.command1Enabled = on; }},
        {dlg.Check4(), [](DialogState& s, bool on) { s.check4 = s.borderEnabled = on; }},
        {dlg.Check2(Form2::kGif), [](DialogState& s, bool on) { s.check2[0] = on; }},
        {dlg.Check2(Form2::kJpeg), [](DialogState& s, bool on) { s.check2[1] = on; }},
        {dlg.Check2(Form2::kBitmap), [](DialogState& s, bool on) { s.check2[2] = on; }},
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
    EXPECT_EQ(dlg.Text1(Form2::kHeight)->text(), "12");
    EXPECT_EQ(dlg.Text2()->text(), "*.png");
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
    for (QWidget* target : {static_cast<QWidget*>(dlg.Text1(Form2::kColumns)),
                            static_cast<QWidget*>(dlg.Command2(Form2::kBackColor)),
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

// The focus the dialog opens with shows as after a Tab: the style is told so, and the first
// box looks different with the focus than without it.
TEST_F(Form2Shown, FirstControlShowsItsFocusFrameFromTheStart) {
    QCheckBox* first = dlg.Check1();
    ASSERT_EQ(Focused(), first);
    QStyleOptionButton option;
    option.initFrom(first);
    EXPECT_TRUE(option.state.testFlag(QStyle::State_HasFocus));
    EXPECT_TRUE(option.state.testFlag(QStyle::State_KeyboardFocusChange));

    const QImage focused = first->grab().toImage();
    dlg.Check5()->setFocus(Qt::OtherFocusReason);
    ASSERT_FALSE(first->hasFocus());
    EXPECT_NE(first->grab().toImage(), focused) << "no focus frame is drawn";
}

TEST_F(Form2Shown, TabFollowsTheFocusOrderSkippingDisabledControls) {
    EXPECT_EQ(Focused(), dlg.Check1());
    EXPECT_EQ(TabRound().mid(0, 12),
              QStringList({"Check2_3", "Check2_2", "Check2_1", "Check2_0", "Check3", "Command2_0",
                           "Command2_1", "Check4", "Text1_4", "Check5", "Check6", "Check1"}));

    for (QCheckBox* box : {dlg.Check1(), dlg.Check2(Form2::kOther), dlg.Check3(), dlg.Check4()})
        box->setChecked(true);
    dlg.Check6()->setFocus();
    EXPECT_EQ(TabRound().mid(0, 18),
              QStringList({"Text1_1", "Text1_0", "Check1", "Check2_3", "Check2_2", "Check2_1",
                           "Check2_0", "Text2", "Check3", "Text3", "Command1", "Command2_0",
                           "Command2_1", "Check4", "Text1_3", "Text1_4", "Check5", "Check6"}));
}

}  // namespace
}  // namespace raravoz::ui
