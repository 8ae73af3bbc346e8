// From the options dialog to the page: OPTIONS is clicked, options are set through the
// dialog's controls, the dialog is closed, BEGIN writes the page, and the page holds exactly
// the bytes those options give.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <string>

#include "fakes.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/widget_support.h"

namespace raravoz::ui {
namespace {

using testing::FakePlatform;

// A failed ASSERT leaves only this helper, not the calling test, though the test is still marked
// as failed. The file is closed when `file` goes out of scope.
void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

TEST(OptionsToPage, OptionsSetInTheDialogShapeTheNextPage) {
    QTemporaryDir folder(QDir::tempPath() + "/options-page-XXXXXX");
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"a.gif", "b.jpg", "c.bmp"}) Touch(folder.filePath(name));

    PageOptions options;
    FakePlatform fakes;
    // The colours are handed out in the order of the button clicks. They carry red in the lowest
    // byte, so 0x0000FF becomes "FF0000" in the page and 0x800000 becomes "000080".
    fakes.dlg1.colors = {std::uint32_t{0x0000FF}, std::uint32_t{0x800000}};
    Form1 main(options, fakes.platform);

    bool dialogSeen = false;
    bool dialogClosed = false;
    // This has to be arranged before OPTIONS is clicked, because that call does not return until
    // the dialog has closed. The flags prove afterwards that the steps really ran.
    testing::WhenOpen<Form2>([&](Form2& dlg) {
        dialogSeen = true;
        dlg.Check1()->click();
        dlg.Text1(Form2::kHeight)->setText("120");
        dlg.Text1(Form2::kWidth)->setText("80");
        dlg.Check6()->click();
        dlg.Check4()->click();
        dlg.Text1(Form2::kBorderWidth)->setText("2");
        dlg.Text1(Form2::kColumns)->setText("3");
        dlg.Command2(Form2::kBackColor)->click();  // red background
        dlg.Command2(Form2::kTextColor)->click();  // navy text
        dlg.Check5()->click();                     // no centring
        dialogClosed = dlg.close();
    });
    main.Command1_Click(Form1::kOptions);
    ASSERT_TRUE(dialogSeen);
    ASSERT_TRUE(dialogClosed);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog is gone";

    // The fake folder chooser gives this answer when BEGIN asks for a folder, so it must be set
    // first.
    fakes.chooser.answer = NarrowText(folder.path());
    main.Command1_Click(Form1::kBegin);
    EXPECT_TRUE(fakes.warnings.shown.empty());
    EXPECT_EQ(fakes.beeper.beeps, 1);

    QFile page(folder.filePath("raravoz.htm"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const std::string shown = QFile::encodeName(folder.path()).toStdString();
    // The 120 and 80 typed in the dialog appear in each picture's tag, and the name after the
    // break comes from ticking Check6. The border of 2 belongs to the table, while the pictures
    // keep BORDER=0.
    auto cell = [](const std::string& n) {
        return "<TD><A HREF=\"" + n + "\"><IMG SRC=\"" + n +
               "\" HEIGHT= 120 WIDTH= 80 ALIGN=MIDDLE BORDER=0><BR> " + n + "</A></TD>\r\n";
    };
    // Three pictures fill the one row of three columns exactly, and the page then still carries a
    // row of three blank cells. With centring off, no centring tag surrounds the table.
    const std::string expected =
        "<HTML><HEAD><TITLE> Imagelist for " + shown + " </TITLE></HEAD>\r\n" +
        "<BODY BGCOLOR=\"FF0000\" TEXT=\"000080\">\r\n" +  //
        "<i>Imagelist for " + shown + "</i><HR>\r\n" +     //
        "<TABLE BORDER=2>\r\n" +                           //
        "<TR>\r\n" + cell("a.gif") + cell("b.jpg") + cell("c.bmp") + "</TR>\r\n" +
        "<TR>\r\n<TD> </TD>\r\n<TD> </TD>\r\n<TD> </TD>\r\n</TR>\r\n" + "</TABLE><P>\r\n" +
        "<i>Produced by Raravoz 1.0 - Copyright (C) <A "
        "HREF=\"mailto:raravoz@example.org\">The Raravoz Project</A></i>\r\n" +
        "</BODY></HTML>\r\n";
    // The page was opened without text mode, so the CRLF line ends are compared byte for byte.
    EXPECT_EQ(page.readAll().toStdString(), expected);
}

}  // namespace
}  // namespace raravoz::ui
