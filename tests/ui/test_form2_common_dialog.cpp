// The options dialog's colour and picture buttons over the fake dlg1, and dlg1 over Qt's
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
#include "form2_support.h"
#include "ui/form2.h"
#include "ui/platform.h"

namespace raravoz::ui {
namespace {

using testing::FakeDlg1;
using testing::FakePlatform;
using testing::WhenOpen;

// ---------------------------------------------------------------------------------------------
// The buttons reach the model's choosers, and what they change shows.

TEST(Form2Choosers, ButtonsRunTheChoosersAndTheDialogShowsTheOutcome) {
    PageOptions options;
    FakePlatform fakes;
    fakes.dlg1.colors = {std::uint32_t{0x0000FF}, FakeDlg1::Cancel{}};
    fakes.dlg1.files = {std::string("/home/ann/back.gif"), FakeDlg1::Cancel{}};
    options.sTextColor = "000080";
    Form2 dlg(options, fakes.platform);

    dlg.Command2(Form2::kBackColor)->click();
    EXPECT_EQ(dlg.Label2(Form2::kBackColor)->text(), "Background Color (FF0000)");
    dlg.Command2(Form2::kTextColor)->click();
    EXPECT_EQ(dlg.Label2(Form2::kTextColor)->text(), "Text Color (default)");
    EXPECT_EQ(fakes.dlg1.owners, std::vector<WindowHandle>(2, &dlg)) << "modal to the dialog";

    dlg.Check3()->click();
    ASSERT_TRUE(dlg.Command1()->isEnabled());
    dlg.Command1()->click();
    EXPECT_EQ(dlg.Text3()->text(), "/home/ann/back.gif");
    dlg.Command1()->click();
    EXPECT_EQ(dlg.Text3()->text(), "/home/ann/back.gif");
    EXPECT_TRUE(testing::ShowsModel(dlg));

    ASSERT_TRUE(dlg.close());
    EXPECT_EQ(options.sBackColor, "FF0000");
    EXPECT_EQ(options.sTextColor, "default");
    EXPECT_EQ(options.sBackPicture, "/home/ann/back.gif");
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
    EXPECT_EQ(dlg1.FileName(), NarrowText(QDir::toNativeSeparators(picture)));

    // A cancel is a failure and keeps the earlier name.
    WhenOpen<QFileDialog>([](QFileDialog& d) { d.reject(); });
    EXPECT_THROW(dlg1.ShowOpen(nullptr), DialogCancelled);
    EXPECT_EQ(dlg1.FileName(), NarrowText(QDir::toNativeSeparators(picture)));
}

}  // namespace
}  // namespace raravoz::ui
