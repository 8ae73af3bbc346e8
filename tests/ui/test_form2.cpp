// The options dialog over Qt at opening and while open: its widgets showing the model, the
// focus and its frame, the focus order and the keys.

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
#include "form2_support.h"
#include "ui/form2.h"

namespace raravoz::ui {
namespace {

using testing::FakePlatform;

// ---------------------------------------------------------------------------------------------
// Opening and the enabling rules: the widgets show what the model decides.

TEST(Form2Opening, WidgetsShowTheLoadedRecordAndTheFocusIsSet) {
    // The control named in `focus` is the one that must hold the focus as soon as the dialog is
    // built, before it is shown.
    struct Case {
        const char* name;
        PageOptions record;
        const char* focus;
    };
    PageOptions everything;
    // With the size switched on, the height box Text1_1 is enabled and comes first in the focus
    // order, so it opens with the focus. With the defaults it is disabled and Check1 gets it.
    everything.bSpecifySize = kTrue;
    everything.nImageHeight = 120;
    everything.nImageWidth = -80;
    everything.sBackColor = "FF8000";
    everything.sTextColor = "000080";
    everything.sBackPicture = "/home/ann/my pics/Grüße.gif";
    everything.nColumns = -2;
    everything.nBorder = 3;
    everything.bCenterTable = 0;
    everything.bShowFilenames = 5;
    for (const Case& c : {Case{"defaults", PageOptions{}, "Check1"},
                          Case{"everything set", everything, "Text1_1"}}) {
        SCOPED_TRACE(c.name);
        // The dialog works on a copy, which leaves the case's own record untouched for the
        // comparison after opening.
        PageOptions options = c.record;
        FakePlatform fakes;
        Form2 dlg(options, fakes.platform);
        EXPECT_TRUE(testing::ShowsModel(dlg));
        ASSERT_NE(dlg.focusWidget(), nullptr);
        EXPECT_EQ(dlg.focusWidget()->objectName(), c.focus);
        EXPECT_EQ(options, c.record) << "opening must not change the options";
    }
    // ShowsModel only compares the widgets with the dialog's own model, so a second dialog is
    // checked against literal values: the path with its non-ASCII letters, the minus sign of -80,
    // and a clear Check5 for bCenterTable 0.
    PageOptions options = everything;
    FakePlatform fakes;
    Form2 dlg(options, fakes.platform);
    EXPECT_EQ(dlg.Text3()->text(), QString::fromUtf8("/home/ann/my pics/Grüße.gif"));
    EXPECT_EQ(dlg.Text1(Form2::kWidth)->text(), "-80");
    EXPECT_FALSE(dlg.Check5()->isChecked());
}

// The user's clicks reach the model's rules, and the governed widgets follow.
TEST(Form2EnablingRules, ClicksOnEveryBoxKeepTheWidgetsInStep) {
    PageOptions options;
    FakePlatform fakes;
    Form2 dlg(options, fakes.platform);
    // These texts are set while their boxes are still disabled. They must survive all the enabling
    // and disabling below, which the last two checks confirm.
    dlg.Text1(Form2::kHeight)->setText("12");
    dlg.Text2()->setText("*.png");
    // Two clicks take each box through both of its states, and the widgets are compared with the
    // model after each one, not just at the end.
    for (QCheckBox* box : dlg.findChildren<QCheckBox*>()) {
        for (int click = 0; click < 2; ++click) {
            box->click();
            EXPECT_TRUE(testing::ShowsModel(dlg)) << box->objectName().toStdString();
        }
    }
    dlg.Check1()->click();
    EXPECT_TRUE(dlg.Text1(Form2::kHeight)->isEnabled());
    EXPECT_TRUE(dlg.Text1(Form2::kWidth)->isEnabled());
    dlg.Check2(Form2::kOther)->click();
    EXPECT_TRUE(dlg.Text2()->isEnabled());
    // Disabling a box never clears its text.
    EXPECT_EQ(dlg.Text1(Form2::kHeight)->text(), "12");
    EXPECT_EQ(dlg.Text2()->text(), "*.png");
}

// ---------------------------------------------------------------------------------------------
// Keys and the ways out.

class Form2Shown : public ::testing::Test {
  protected:
    // The application has a focus widget only while one of its windows is active. Without this
    // wait Focused() could be null, and the key presses would have no target.
    void SetUp() override {
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }
    QWidget* Focused() const { return QApplication::focusWidget(); }
    // Tab goes to whichever widget holds the focus, and the name is noted after the move, so the
    // starting control appears only when the round returns to it. Twenty presses cover the longest
    // round expected here, 18 controls, and callers cut off the rest.
    QStringList TabRound() {
        QStringList names;
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(Focused(), Qt::Key_Tab);
            names << Focused()->objectName();
        }
        return names;
    }

    // The dialog is built from the two members above it, so it must stay declared last. It is then
    // also destroyed first.
    PageOptions options;
    FakePlatform fakes;
    Form2 dlg{options, fakes.platform};
};

// A plain QDialog closes on Escape and lets Enter press its default button. The keys are tried
// from a text box, a button and a check box, because a focused button may become the default
// itself.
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
    // initFrom copies the widget's present state into the option, giving the same flags a style
    // receives when it paints the box.
    QStyleOptionButton option;
    option.initFrom(first);
    EXPECT_TRUE(option.state.testFlag(QStyle::State_HasFocus));
    EXPECT_TRUE(option.state.testFlag(QStyle::State_KeyboardFocusChange));

    // The picture must be taken before the focus moves on. The box's checked state stays the same,
    // so a difference between the pictures comes from the focus.
    const QImage focused = first->grab().toImage();
    dlg.Check5()->setFocus(Qt::OtherFocusReason);
    ASSERT_FALSE(first->hasFocus());
    EXPECT_NE(first->grab().toImage(), focused) << "no focus frame is drawn";
}

// Six controls start disabled, so the first round has 12 stops. Ticking the four boxes enables
// both size boxes, Text2, Text3 with Command1, and Text1_3, which makes 18.
TEST_F(Form2Shown, TabFollowsTheFocusOrderSkippingDisabledControls) {
    EXPECT_EQ(Focused(), dlg.Check1());
    EXPECT_EQ(TabRound().mid(0, 12),
              QStringList({"Check2_3", "Check2_2", "Check2_1", "Check2_0", "Check3", "Command2_0",
                           "Command2_1", "Check4", "Text1_4", "Check5", "Check6", "Check1"}));

    for (QCheckBox* box : {dlg.Check1(), dlg.Check2(Form2::kOther), dlg.Check3(), dlg.Check4()})
        box->setChecked(true);
    // Twenty presses on a round of 12 leave the focus on the eighth stop, Check4. Starting again
    // from the last control makes the next list begin with the first one.
    dlg.Check6()->setFocus();
    EXPECT_EQ(TabRound().mid(0, 18),
              QStringList({"Text1_1", "Text1_0", "Check1", "Check2_3", "Check2_2", "Check2_1",
                           "Check2_0", "Text2", "Check3", "Text3", "Command1", "Command2_0",
                           "Command2_1", "Check4", "Text1_3", "Text1_4", "Check5", "Check6"}));
}

}  // namespace
}  // namespace raravoz::ui
