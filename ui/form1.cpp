// The main window: its picture buttons, the hover and flash of the buttons, and BEGIN and
// OPTIONS, which write the page and open the options dialog.
#include "ui/form1.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <exception>
#include <string>

#include "core/page_writer.h"
#include "raravoz/maker.h"
#include "ui/form2.h"
#include "ui/widget_support.h"

namespace raravoz::ui {

namespace {

// Geometry in twips.
constexpr int kClientWidth = 5160;
constexpr int kClientHeight = 2550;
constexpr TwipsRect kLabel1Place{2640, 840, 1800, 225};
constexpr std::array<TwipsRect, 2> kCommand1Place{TwipsRect{2520, 1320, 2655, 360},
                                                  TwipsRect{2505, 1920, 2655, 360}};
// The pictures' own sizes in pixels: the banner is drawn unscaled and overhangs the client
// area; the button pictures fill their buttons.
constexpr QSize kBannerPixels{348, 177};
const QSize kButtonPixels = SizeFromTwips(kCommand1Place[0].width, kCommand1Place[0].height);

const std::array<QString, 4> kImage1Files{
    QStringLiteral(":/raravoz/begin_normal.svg"),
    QStringLiteral(":/raravoz/begin_highlight.svg"),
    QStringLiteral(":/raravoz/options_normal.svg"),
    QStringLiteral(":/raravoz/options_highlight.svg"),
};

}  // namespace

PictureControl::PictureControl(int index, QWidget* parent) : QWidget(parent), index_(index) {
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

void PictureControl::setPicture(const QPixmap& picture) {
    const bool changed = picture.cacheKey() != picture_.cacheKey();
    picture_ = picture;
    if (changed) update();  // painted in the ordinary course, not at once
}

void PictureControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

void PictureControl::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    emit mouseMoved(index_);
}

void PictureControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
    } else {
        event->ignore();
    }
}

// A click is a left press and release both on the control.
void PictureControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        event->ignore();
        return;
    }
    pressed_ = false;
    event->accept();
    if (rect().contains(event->position().toPoint())) emit clicked(index_);
}

MoveEatingLabel::MoveEatingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void MoveEatingLabel::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

const QString Form1::kCaption = QStringLiteral("Raravoz ") + QString::fromLatin1(kVersion);
const QString Form1::kBeginPrompt =
    QStringLiteral("Select the folder containing the images for this page");

Form1::Form1(PageOptions& options, Platform& platform, QWidget* parent)
    : QWidget(parent), options_(options), platform_(platform) {
    setWindowTitle(kCaption);
    // A fixed window with minimise and close buttons and no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(SizeFromTwips(kClientWidth, kClientHeight));
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);

    renderPictures(devicePixelRatioF());

    Label1_ = new MoveEatingLabel(QStringLiteral("Version ") + QString::fromLatin1(kVersion), this);
    Label1_->setGeometry(RectFromTwips(kLabel1Place));
    Label1_->setAlignment(Qt::AlignCenter);
    QPalette red = Label1_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    Label1_->setPalette(red);
    Label1_->setAutoFillBackground(false);  // transparent: the banner shows through

    for (int i = 0; i < 2; ++i) {
        Command1_[i] = new PictureControl(i, this);
        Command1_[i]->setGeometry(RectFromTwips(kCommand1Place[i]));
        connect(Command1_[i], &PictureControl::mouseMoved, this, &Form1::Command1_MouseMove);
        connect(Command1_[i], &PictureControl::clicked, this, &Form1::Command1_Click);
    }
    Command1(kBegin).setPicture(Image1(kBeginNormal));
    Command1(kOptions).setPicture(Image1(kOptionsNormal));

    Form_Load();
}

// Draws the banner now and drops the stored pictures, which Image1 draws when first asked
// for; the highlighted ones are often never needed, and start-up is the quicker for it.
void Form1::renderPictures(qreal ratio) {
    ratio_ = ratio;
    banner_ = RenderSvg(QStringLiteral(":/raravoz/banner.svg"), kBannerPixels, ratio);
    for (QPixmap& picture : Image1_) picture = QPixmap();
}

const QPixmap& Form1::Image1(int Index) const {
    QPixmap& picture = Image1_.at(Index);
    if (picture.isNull()) picture = RenderSvg(kImage1Files.at(Index), kButtonPixels, ratio_);
    return picture;
}

void Form1::Form_Load() {
    SetDefaults(options_);
    CentreOnScreen(*this);
}

void Form1::paintEvent(QPaintEvent*) {
    // The screen's pixel ratio changes when the window moves to another screen: draw the
    // pictures afresh for it, keeping which picture each button shows.
    const qreal ratio = devicePixelRatioF();
    if (banner_.devicePixelRatio() != ratio) {
        const std::array<int, 2> shown{shownPicture(kBegin), shownPicture(kOptions)};
        renderPictures(ratio);
        for (int i = 0; i < 2; ++i) {
            if (shown[i] >= 0) Command1(i).setPicture(Image1(shown[i]));
        }
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, banner_);  // unscaled from the top-left corner
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    Form_MouseMove();
}

int Form1::shownPicture(int Index) const {
    const qint64 key = Command1(Index).picture().cacheKey();
    for (std::size_t i = 0; i < Image1_.size(); ++i) {
        if (Image1_[i].cacheKey() == key) return static_cast<int>(i);
    }
    return -1;
}

void Form1::Command1_MouseMove(int Index) {
    if (Index == kBegin) {
        Command1(kBegin).setPicture(Image1(kBeginHighlighted));
    } else if (Index == kOptions) {
        Command1(kOptions).setPicture(Image1(kOptionsHighlighted));
    }
}

void Form1::Form_MouseMove() {
    Command1(kBegin).setPicture(Image1(kBeginNormal));
    Command1(kOptions).setPicture(Image1(kOptionsNormal));
}

void Form1::Command1_Click(int Index) {
    if (Index != kBegin && Index != kOptions) return;

    // The flash: five times normal then highlighted, each painted at once with no input taken
    // in between; the button is left highlighted.
    const QPixmap& normal = Image1(Index == kBegin ? kBeginNormal : kOptionsNormal);
    const QPixmap& highlighted = Image1(Index == kBegin ? kBeginHighlighted : kOptionsHighlighted);
    for (int i = 0; i < 5; ++i) {
        Command1(Index).setPicture(normal);
        repaint();
        Command1(Index).setPicture(highlighted);
        repaint();
    }

    if (Index == kBegin) {
        const QString folder = BrowseForFolder(this, kBeginPrompt);
        // An empty or all-space result is a cancel; otherwise the path goes on as it came.
        if (!TrimSpaces(folder).isEmpty()) MakePage(folder);
    } else {
        Form2 dlg(options_, platform_);
        dlg.exec();
    }
}

QString Form1::BrowseForFolder(QWidget* hWndOwner, const QString& sPrompt) {
    return platform_.chooser.BrowseForFolder(hWndOwner, sPrompt);
}

void Form1::MakePage(const QString& folder) {
    try {
        raravoz::MakePage(NarrowText(folder), options_, File1_);
    } catch (const std::exception& error) {
        // PageError carries a message for a person; anything else is shown the same way
        // rather than ending the program.
        platform_.warnings.Warn(this, kCaption, WideText(error.what()));
        return;
    }
    platform_.beeper.Beep();
}

}  // namespace raravoz::ui
