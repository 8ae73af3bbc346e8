// dlg1 over Qt's own colour and file dialogs, driven the way a user would: the dialog is found
// while it is open, a choice is made in it and it is closed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "fakes.h"
#include "ui/platform.h"

namespace raravoz::ui {
namespace {

using testing::WhenOpen;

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
