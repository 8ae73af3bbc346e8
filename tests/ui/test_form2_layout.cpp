// The two windows over Qt: the options dialog's window, every control placed where the model's
// table says, and captions that fit their boxes in the fonts the two windows use.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <string>
#include <vector>

#include "forms/form1.h"
#include "forms/form2.h"

#include "fakes.h"
#include "form2_support.h"
#include "raravoz/maker.h"
#include "ui/form1.h"
#include "ui/form2.h"

namespace raravoz::ui {
namespace {

using testing::FakePlatform;

TEST(Form2Window, CaptionSizeButtonsIconAndPlace) {
    PageOptions options;
    FakePlatform fakes;
    Form2 dlg(options, fakes.platform);

    EXPECT_EQ(dlg.windowTitle(), "Options:");
    EXPECT_EQ(dlg.size(), QSize(539, 341));
    EXPECT_EQ(dlg.Check7(), nullptr) << "no thumbnails, no box";
    EXPECT_EQ(dlg.findChild<QWidget*>("Check7"), nullptr);
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << "the user cannot resize it";
    const Qt::WindowFlags flags = dlg.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(dlg.windowIcon().isNull());
}

// Where thumbnails can be made, the dialog is taller by the "Thumbnails" box's row, and the box
// comes last in the focus chain, after "Show filenames".
TEST(Form2Window, ThumbnailsBoxWhereThumbnailsCanBeMade) {
    PageOptions options;
    FakePlatform fakes;
    fakes.OfferThumbnails();
    Form2 dlg(options, fakes.platform);
    EXPECT_EQ(dlg.size(), QSize(539, 362));
    ASSERT_NE(dlg.Check7(), nullptr);
    EXPECT_EQ(dlg.Check7()->text(), QStringLiteral("Thumbnails"));
    EXPECT_FALSE(dlg.Check7()->isChecked());
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.Check6()->setFocus();
    QTest::keyClick(dlg.Check6(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dlg.Check7());
    QTest::keyClick(dlg.Check7(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dlg.Check1()) << "round to the first enabled control";
    // The user's tick reaches the setting at the close.
    dlg.Check7()->click();
    EXPECT_TRUE(dlg.close());
    EXPECT_EQ(fakes.platform.thumbnails->bThumbnails, kTrue);
}

// The front end places every control of the model's table where the table says: in its frame
// (or on the window), at the table's twips converted to pixels, with its design caption; with
// thumbnails and without.
TEST(Form2Window, EveryControlOfTheTableSitsWhereTheTableSays) {
    for (const bool thumbnails : {false, true}) {
        SCOPED_TRACE(thumbnails ? "with thumbnails" : "without");
        PageOptions options;
        FakePlatform fakes;
        if (thumbnails) fakes.OfferThumbnails();
        Form2 dlg(options, fakes.platform);
        for (std::size_t i = 0; i < dlg.model().Controls().size(); ++i) {
            const auto id = static_cast<forms::Control>(i);
            const forms::ControlRow& row = forms::Row(id);
            SCOPED_TRACE(row.name);
            QWidget* w = dlg.findChild<QWidget*>(row.name);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w, dlg.control(id));
            const QWidget* parent = w->parentWidget();
            if (row.frame == forms::kOnWindow) {
                EXPECT_EQ(parent, &dlg);
            } else {
                EXPECT_EQ(parent, dlg.Frame1(row.frame));
            }
            const forms::PixelRect px = forms::RectFromTwips(row.place);
            EXPECT_EQ(w->geometry(), QRect(px.left, px.top, px.width, px.height));
            EXPECT_TRUE(QRect(QPoint(), parent->size()).contains(w->geometry()))
                << "inside its parent as shown";
        }
        EXPECT_TRUE(testing::ShowsModel(dlg)) << "captions and texts as designed";
        EXPECT_EQ(dlg.Label4(Form2::kProductLine)->text(),
                  QStringLiteral("The Raravoz Project's Raravoz Version ") + kVersion);
        EXPECT_TRUE(dlg.Label4(Form2::kRightsNotice)->text().contains("The Raravoz Project"));
        EXPECT_EQ(dlg.Image1()->pixmap().deviceIndependentSize(),
                  QSizeF(forms::kIconPixels, forms::kIconPixels));
        EXPECT_EQ(dlg.Label1(Form2::kSizeCross)->alignment() & Qt::AlignHorizontal_Mask,
                  Qt::AlignHCenter);
    }
}

// The same for the main window's label and buttons.
TEST(Form1Window, EveryControlOfTheTableSitsWhereTheTableSays) {
    PageOptions options;
    FakePlatform fakes;
    Form1 main(options, fakes.platform);
    for (const forms::ControlRow& row : forms::Form1Controls()) {
        SCOPED_TRACE(row.name);
        QWidget* w = main.findChild<QWidget*>(row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget(), &main);
        const forms::PixelRect px = forms::RectFromTwips(row.place);
        EXPECT_EQ(w->geometry(), QRect(px.left, px.top, px.width, px.height));
    }
    EXPECT_EQ(&main.Label1(), main.findChild<QWidget*>("Label1"));
    EXPECT_EQ(&main.Command1(Form1::kBegin), main.findChild<QWidget*>("Command1_0"));
    EXPECT_EQ(&main.Command1(Form1::kOptions), main.findChild<QWidget*>("Command1_1"));
}

// Whether a caption fits its control in the control's own font, as the style lays it out.
::testing::AssertionResult CaptionFits(const QWidget* w) {
    const QFontMetrics fm(w->font());
    QRect room;
    QSize need;
    QString caption;
    if (auto* box = qobject_cast<const QCheckBox*>(w)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = caption = box->text();
        room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        need = fm.size(Qt::TextShowMnemonic, caption);
    } else if (auto* button = qobject_cast<const QPushButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = caption = button->text();
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        need = fm.size(Qt::TextShowMnemonic, caption);
    } else if (auto* frame = qobject_cast<const QGroupBox*>(w)) {
        // Some styles draw frame titles in bold: measure the wider of the two.
        QFont bold = frame->font();
        bold.setBold(true);
        caption = frame->title();
        room = frame->rect();
        need = QFontMetrics(bold).size(Qt::TextShowMnemonic, caption + QLatin1Char(' '));
        need.rwidth() += frame->style()->pixelMetric(QStyle::PM_LayoutLeftMargin) * 2;
    } else if (auto* label = qobject_cast<const QLabel*>(w)) {
        caption = label->text();
        room = label->contentsRect();
        const int flags = (label->wordWrap() ? Qt::TextWordWrap : 0) | int(label->alignment());
        need = fm.boundingRect(QRect(0, 0, room.width(), 10000), flags, caption).size();
    } else {
        return ::testing::AssertionSuccess();
    }
    if (need.width() <= room.width() && need.height() <= room.height())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << w->objectName().toStdString() << " '" << caption.toStdString() << "' needs "
           << need.width() << "x" << need.height() << " but has " << room.width() << "x"
           << room.height() << " in " << QFontInfo(w->font()).family().toStdString() << " "
           << QFontInfo(w->font()).pixelSize() << "px";
}

TEST(Captions, NoneIsCutOffInEitherWindow) {
    FakePlatform fakes;
    PageOptions options;
    Form1 main(options, fakes.platform);
    EXPECT_EQ(main.Label1().text(), QStringLiteral("Version ") + kVersion);
    EXPECT_TRUE(CaptionFits(&main.Label1()));

    // The widest colour captions as well as the design ones, and the "Thumbnails" box.
    fakes.OfferThumbnails();
    for (const char* color : {"default", "DDDDDD"}) {
        options.sBackColor = options.sTextColor = color;
        Form2 dlg(options, fakes.platform);
        int checked = 0;
        for (QWidget* w : dlg.findChildren<QWidget*>()) {
            if (w->objectName().isEmpty()) continue;  // a control's own parts
            EXPECT_EQ(w->font(), Form2::dialogFont()) << w->objectName().toStdString();
            EXPECT_TRUE(CaptionFits(w));
            ++checked;
        }
        EXPECT_GE(checked, 34) << "every named control was looked at";
    }
}

// The fonts the dialog would take on a system without its first choice fit as well.
TEST(Captions, EveryInstalledFontChoiceFits) {
    FakePlatform fakes;
    PageOptions options;
    options.sBackColor = options.sTextColor = "DDDDDD";
    fakes.OfferThumbnails();
    const QStringList installed = QFontDatabase::families();
    QStringList tried;
    for (const QFont& font : Form2::dialogFontChoices()) {
        if (!installed.contains(font.family())) continue;
        tried << font.family();
        SCOPED_TRACE(font.family().toStdString());
        Form2 dlg(options, fakes.platform);
        dlg.setFont(font);
        for (QWidget* w : dlg.findChildren<QWidget*>()) {
            if (w->objectName().isEmpty()) continue;
            EXPECT_TRUE(CaptionFits(w));
        }
    }
    // With none of them installed the system's nearest font stands in, and nothing here shows
    // that it fits.
    EXPECT_FALSE(tried.isEmpty()) << "none of the dialog's fonts is installed";
}

}  // namespace
}  // namespace raravoz::ui
