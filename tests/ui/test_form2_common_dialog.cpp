// The options dialog's colour and picture choosers: through the fake dlg1, and dlg1 over Qt's
// own colour and file dialogs driven the way a user would (the dialog is found while it is
// open, a choice is made in it and it is closed).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/page_options.h"
#include "fakes.h"
#include "ui/form2.h"
#include "ui/platform.h"

namespace raravoz::ui {
namespace {

using testing::FakeDlg1;
using testing::FakePlatform;
using testing::WhenOpen;

// ---------------------------------------------------------------------------------------------
// The colour chooser.

TEST(Form2Colours, ChosenColourIsStoredAtOnceAndShown) {
    PageOptions options;
    FakePlatform fakes;
    fakes.dlg1.colors = {std::uint32_t{0x0000FF}, std::uint32_t{0x000000}};
    Form2 dlg(options, fakes.platform);

    dlg.Command2(Form2::kBackColor)->click();  // red: red in the lowest byte
    EXPECT_EQ(options.sBackColor, "FF0000");
    EXPECT_EQ(dlg.Label2(Form2::kBackColor)->text(), "Background Color (FF0000)");
    dlg.Command2(Form2::kTextColor)->click();  // black: six zeros
    EXPECT_EQ(options.sTextColor, "000000");
    EXPECT_EQ(dlg.Label2(Form2::kTextColor)->text(), "Text Color (000000)");
    EXPECT_EQ(options.sBackColor, "FF0000");
    EXPECT_EQ(dlg.Label2(Form2::kBackColor)->text(), "Background Color (FF0000)");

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

        dlg.Command2(Form2::kTextColor)->click();
        EXPECT_EQ(options.sTextColor, "000080");
        dlg.Command2(Form2::kTextColor)->click();
        EXPECT_EQ(options.sTextColor, "default");
        EXPECT_EQ(dlg.Label2(Form2::kTextColor)->text(), "Text Color (default)");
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

// Looking at the colour and pressing OK keeps it: the chooser opens at the current colour, and
// at white while the colour is "default".
TEST(Form2Colours, ChooserOpensAtTheCurrentColour) {
    PageOptions options;
    options.sBackColor = "FF8000";
    FakePlatform fakes;
    fakes.dlg1.colors = {std::uint32_t{0x563412}, FakeDlg1::Cancel{}, std::uint32_t{0x000080}};
    Form2 dlg(options, fakes.platform);

    dlg.Command2(Form2::kBackColor)->click();  // opens at FF8000, chooses 123456
    dlg.Command2(Form2::kTextColor)->click();  // opens at white, is cancelled
    dlg.Command2(Form2::kBackColor)->click();  // opens at 123456
    EXPECT_EQ(fakes.dlg1.openedAt, (std::vector<std::uint32_t>{0x0080FF, 0xFFFFFF, 0x563412}));
    EXPECT_EQ(options.sBackColor, "800000");
    EXPECT_EQ(options.sTextColor, "default");
}

// ---------------------------------------------------------------------------------------------
// dlg1 over Qt's dialogs.

TEST(QtCommonDialog, ColourDialogOpensAtTheColourSetAndFirstAtWhite) {
    QtCommonDialog dlg1;
    QColor opened;
    const auto look = [&opened](QColorDialog& d) {
        opened = d.currentColor();
        d.accept();
    };
    WhenOpen<QColorDialog>(look);
    dlg1.ShowColor(nullptr);
    EXPECT_EQ(opened, QColor(Qt::white));
    EXPECT_EQ(dlg1.Color(), 0xFFFFFFu);

    dlg1.SetColor(0x0180FF);
    WhenOpen<QColorDialog>(look);
    dlg1.ShowColor(nullptr);
    EXPECT_EQ(opened, QColor(255, 128, 1));
    EXPECT_EQ(dlg1.Color(), 0x0180FFu) << "OK without a change keeps the colour";
}

TEST(QtCommonDialog, ChosenColourComesBackRedInTheLowestByte) {
    QtCommonDialog dlg1;
    WhenOpen<QColorDialog>([](QColorDialog& d) {
        d.setCurrentColor(QColor(255, 128, 1));
        d.accept();
    });
    dlg1.ShowColor(nullptr);
    EXPECT_EQ(dlg1.Color(), 0x0180FFu);
}

TEST(QtCommonDialog, CancelledColourIsAFailure) {
    QtCommonDialog dlg1;
    WhenOpen<QColorDialog>([](QColorDialog& d) { d.reject(); });
    EXPECT_THROW(dlg1.ShowColor(nullptr), DialogCancelled);
}

TEST(QtCommonDialog, FileChooserOffersImagesThenAllFiles) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath("back ground.gif");
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QtCommonDialog dlg1;
    QStringList filters;
    WhenOpen<QFileDialog>([&](QFileDialog& d) {
        filters = d.nameFilters();
        d.selectFile(picture);
        static_cast<QDialog&>(d).accept();  // as the Open button does
    });
    dlg1.ShowOpen(nullptr);
    EXPECT_EQ(filters, QStringList({"Images (*.gif *.jpg *.jpeg *.bmp *.png)", "All files (*)"}));
    EXPECT_EQ(dlg1.FileName(), QDir::toNativeSeparators(picture));

    // A cancel is a failure and keeps the earlier name.
    WhenOpen<QFileDialog>([](QFileDialog& d) { d.reject(); });
    EXPECT_THROW(dlg1.ShowOpen(nullptr), DialogCancelled);
    EXPECT_EQ(dlg1.FileName(), QDir::toNativeSeparators(picture));
}

}  // namespace
}  // namespace raravoz::ui
