// Both windows as assistive technology reads them (the accessibility tree AT-SPI is given): a
// role and a name of its own for every control, the colour choosers described by their
// captions, and BEGIN and OPTIONS as push buttons whose press action does what a click does.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "core/page_options.h"
#include "fakes.h"
#include "ui/form1.h"
#include "ui/form2.h"

namespace raravoz::ui {
namespace {

using forms::Control;
using testing::FakePlatform;
using testing::WhenOpen;

struct Expected {
    QWidget* widget;
    QAccessible::Role role;
    std::string name;
};

void ExpectTree(const std::vector<Expected>& table) {
    for (const Expected& want : table) {
        SCOPED_TRACE(want.widget->objectName().toStdString());
        QAccessibleInterface* object = QAccessible::queryAccessibleInterface(want.widget);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->role(), want.role);
        EXPECT_EQ(object->text(QAccessible::Name).toStdString(), want.name);
    }
}

TEST(Accessibility, MainWindowControlsHaveRolesAndNames) {
    PageOptions options;
    FakePlatform fakes;
    Form1 form(options, fakes.platform);
    ExpectTree({{&form.Label1(), QAccessible::StaticText, "Version 1.3"},
                {&form.Command1(Form1::kBegin), QAccessible::Button, "BEGIN"},
                {&form.Command1(Form1::kOptions), QAccessible::Button, "OPTIONS"}});
    for (int i : {Form1::kBegin, Form1::kOptions}) {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(&form.Command1(i));
        ASSERT_NE(button->actionInterface(), nullptr);
        EXPECT_TRUE(button->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        EXPECT_FALSE(button->state().focusable) << "still without keyboard focus";
        EXPECT_EQ(form.Command1(i).focusPolicy(), Qt::NoFocus);
    }
}

TEST(Accessibility, OptionsDialogControlsHaveRolesAndNamesOfTheirOwn) {
    PageOptions options;
    FakePlatform fakes;
    fakes.OfferThumbnails();
    Form2 dlg(options, fakes.platform);
    using R = QAccessible::Role;
    const auto at = [&dlg](Control c) { return dlg.control(c); };
    ExpectTree({
        {at(Control::Frame1_0), R::Grouping, "Image Display:"},
        {at(Control::Frame1_1), R::Grouping, "Filetypes to include:"},
        {at(Control::Frame1_2), R::Grouping, "Page Options:"},
        {at(Control::Frame1_3), R::Grouping, "Table Options:"},
        {at(Control::Frame1_4), R::Grouping, "Table Dimensions:"},
        {at(Control::Frame1_5), R::Grouping, "About:"},
        {at(Control::Check1), R::CheckBox, "Specify size..."},
        {at(Control::Text1_1), R::EditableText, "Picture height"},
        {at(Control::Label1_0), R::StaticText, "x"},
        {at(Control::Text1_0), R::EditableText, "Picture width"},
        {at(Control::Check2_0), R::CheckBox, "GIF files"},
        {at(Control::Check2_2), R::CheckBox, "Bitmap files"},
        {at(Control::Check2_3), R::CheckBox, "Other files"},
        {at(Control::Check2_1), R::CheckBox, "JPEG files"},
        {at(Control::Text2), R::EditableText, "Other file patterns"},
        {at(Control::Command2_0), R::Button, "Choose background colour"},
        {at(Control::Label2_0), R::StaticText, "Background Color (default)"},
        {at(Control::Command2_1), R::Button, "Choose text colour"},
        {at(Control::Label2_1), R::StaticText, "Text Color (default)"},
        {at(Control::Check3), R::CheckBox, "Background Picture"},
        {at(Control::Text3), R::EditableText, "Background picture"},
        {at(Control::Command1), R::Button, "Choose background picture"},
        {at(Control::Check4), R::CheckBox, "Border"},
        {at(Control::Label1_1), R::StaticText, "Width:"},
        {at(Control::Text1_3), R::EditableText, "Border width"},
        {at(Control::Check5), R::CheckBox, "Center table on form"},
        {at(Control::Check6), R::CheckBox, "Show filenames"},
        {at(Control::Label3_1), R::StaticText, "Place "},
        {at(Control::Text1_4), R::EditableText, "Pictures on each row"},
        {at(Control::Label3_0), R::StaticText, "images on each row"},
        {at(Control::Image1), R::Graphic, "Raravoz icon"},
        {at(Control::Label4_0), R::StaticText,
         dlg.Label4(Form2::kProductLine)->text().toStdString()},
        {at(Control::Label4_1), R::StaticText,
         dlg.Label4(Form2::kRightsNotice)->text().toStdString()},
        {at(Control::Check7), R::CheckBox, "Thumbnails"},
    });
    // The visible captions stay as they were.
    EXPECT_EQ(dlg.Command2(Form2::kBackColor)->text(), "?");
    EXPECT_EQ(dlg.Command1()->text(), "...");
    EXPECT_EQ(dlg.Text1(Form2::kHeight)->text(), "100");
}

TEST(Accessibility, ColourChoosersAreDescribedByTheirCurrentCaption) {
    PageOptions options;
    options.sTextColor = "000080";
    FakePlatform fakes;
    fakes.dlg1.colors = {std::uint32_t{0x0000FF}};
    Form2 dlg(options, fakes.platform);
    const auto description = [&dlg](int Index) {
        return QAccessible::queryAccessibleInterface(dlg.Command2(Index))
            ->text(QAccessible::Description)
            .toStdString();
    };
    EXPECT_EQ(description(Form2::kBackColor), "Background Color (default)");
    EXPECT_EQ(description(Form2::kTextColor), "Text Color (000080)");
    // The press action of a colour button is its click: the chooser opens and the caption and
    // the description follow the choice.
    QAccessibleInterface* back = QAccessible::queryAccessibleInterface(dlg.Command2(0));
    back->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return fakes.dlg1.colorShows == 1; }, 5000));
    EXPECT_EQ(description(Form2::kBackColor), "Background Color (FF0000)");
}

// The press action returns at once and then clicks, as a click would: BEGIN asks for a folder,
// OPTIONS opens the dialog.
TEST(Accessibility, PressActionsDoWhatAClickDoes) {
    PageOptions options;
    FakePlatform fakes;
    Form1 form(options, fakes.platform);
    const auto press = [&form](int Index) {
        QAccessible::queryAccessibleInterface(&form.Command1(Index))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
    };

    fakes.chooser.answer = "";  // a cancel
    press(Form1::kBegin);
    EXPECT_EQ(fakes.chooser.calls, 0) << "not while the tool waits for the action";
    EXPECT_TRUE(QTest::qWaitFor([&] { return fakes.chooser.calls == 1; }, 5000));
    EXPECT_EQ(fakes.chooser.prompts.back(), forms::kBeginPrompt);
    EXPECT_EQ(fakes.chooser.owner, static_cast<QWidget*>(&form));
    EXPECT_EQ(form.shownPicture(Form1::kBegin), Form1::kBeginHighlighted) << "the flash ran";

    bool opened = false;
    WhenOpen<Form2>([&opened](Form2& dlg) {
        opened = true;
        dlg.close();
    });
    press(Form1::kOptions);
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened; }, 5000));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog closed";
    EXPECT_EQ(options.sFilePattern, ";*.gif;*.bmp;*.jpg;*.jpeg") << "its close committed";
    EXPECT_EQ(fakes.chooser.calls, 1);
}

}  // namespace
}  // namespace raravoz::ui
