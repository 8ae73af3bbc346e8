// The options dialog's window and controls as placed, and captions that fit their boxes in the
// fonts the two windows use.

#include <gtest/gtest.h>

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
#include <string>
#include <vector>

#include "fakes.h"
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
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << "the user cannot resize it";
    const Qt::WindowFlags flags = dlg.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(dlg.windowIcon().isNull());
}

// Every frame and control at its place (twips, frames from the dialog's corner, controls from
// their frame's corner) with its caption.
TEST(Form2Window, ControlsSitWhereDesigned) {
    PageOptions options;
    FakePlatform fakes;
    Form2 dlg(options, fakes.platform);

    struct Placed {
        const char* name;
        const char* parent;
        int left, top, width, height;
        const char* caption;  // nullptr: none to check
    };
    const std::vector<Placed> table = {
        {"Frame1_0", "", 105, 210, 3900, 855, "Image Display:"},
        {"Frame1_1", "", 105, 1155, 3900, 1695, "Filetypes to include:"},
        {"Frame1_2", "", 105, 2940, 3900, 2010, "Page Options:"},
        {"Frame1_3", "", 4095, 1155, 3900, 1695, "Table Options:"},
        {"Frame1_4", "", 4095, 210, 3900, 855, "Table Dimensions:"},
        {"Frame1_5", "", 4095, 2940, 3900, 2010, "About:"},
        {"Check1", "Frame1_0", 315, 420, 1485, 225, "Specify size..."},
        {"Text1_1", "Frame1_0", 1890, 315, 645, 330, "100"},
        {"Label1_0", "Frame1_0", 2625, 420, 225, 225, "x"},
        {"Text1_0", "Frame1_0", 2940, 315, 645, 330, "100"},
        {"Check2_0", "Frame1_1", 210, 420, 1275, 225, "GIF files"},
        {"Check2_2", "Frame1_1", 2520, 420, 1275, 225, "Bitmap files"},
        {"Check2_3", "Frame1_1", 210, 735, 1275, 225, "Other files"},
        {"Check2_1", "Frame1_1", 2520, 735, 1275, 225, "JPEG files"},
        {"Text2", "Frame1_1", 525, 1050, 1695, 330, ""},
        {"Command2_0", "Frame1_2", 210, 420, 225, 225, "?"},
        {"Label2_0", "Frame1_2", 525, 420, 3165, 225, "Background Color (default)"},
        {"Command2_1", "Frame1_2", 210, 735, 225, 225, "?"},
        {"Label2_1", "Frame1_2", 525, 735, 3165, 225, "Text Color (default)"},
        {"Check3", "Frame1_2", 210, 1155, 1800, 330, "Background Picture"},
        {"Text3", "Frame1_2", 525, 1470, 2850, 330, ""},
        {"Command1", "Frame1_2", 3360, 1470, 330, 330, "..."},
        {"Check4", "Frame1_3", 315, 420, 1275, 225, "Border"},
        {"Label1_1", "Frame1_3", 1995, 420, 645, 225, "Width:"},
        {"Text1_3", "Frame1_3", 2625, 315, 645, 330, "1"},
        {"Check5", "Frame1_3", 315, 840, 2955, 225, "Center table on form"},
        {"Check6", "Frame1_3", 315, 1260, 3165, 225, "Show filenames"},
        {"Label3_1", "Frame1_4", 210, 420, 645, 225, "Place "},
        {"Text1_4", "Frame1_4", 735, 315, 645, 330, "4"},
        {"Label3_0", "Frame1_4", 1575, 420, 1485, 225, "images on each row"},
        {"Image1", "Frame1_5", 210, 315, 480, 480, nullptr},
        {"Label4_0", "Frame1_5", 840, 315, 2955, 225, nullptr},
    };
    for (const Placed& p : table) {
        SCOPED_TRACE(p.name);
        auto* w = dlg.findChild<QWidget*>(p.name);
        ASSERT_NE(w, nullptr);
        const QWidget* parent = w->parentWidget();
        EXPECT_EQ(parent == &dlg ? std::string() : parent->objectName().toStdString(), p.parent);
        EXPECT_EQ(w->geometry(), QRect(p.left / 15, p.top / 15, p.width / 15, p.height / 15));
        if (p.caption == nullptr) continue;
        QString caption;
        if (auto* frame = qobject_cast<QGroupBox*>(w)) caption = frame->title();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) caption = button->text();
        if (auto* label = qobject_cast<QLabel*>(w)) caption = label->text();
        if (auto* box = qobject_cast<QLineEdit*>(w)) caption = box->text();
        EXPECT_EQ(caption, p.caption);
    }
    EXPECT_EQ(dlg.Label4(Form2::kProductLine)->text(),
              QStringLiteral("The Raravoz Project's Raravoz Version ") + kVersion);
    EXPECT_TRUE(dlg.Label4(Form2::kRightsNotice)->text().contains("The Raravoz Project"));
    EXPECT_EQ(dlg.Image1()->pixmap().deviceIndependentSize(), QSizeF(32, 32));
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

    // The widest colour captions as well as the design ones.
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
        EXPECT_GE(checked, 33) << "every named control was looked at";
    }
}

// The fonts the dialog would take on a system without its first choice fit as well.
TEST(Captions, EveryInstalledFontChoiceFits) {
    FakePlatform fakes;
    PageOptions options;
    options.sBackColor = options.sTextColor = "DDDDDD";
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
