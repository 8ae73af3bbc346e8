// The main window over Qt: its picture buttons and label, placed from the model's table, the
// pictures drawn for the screen, and the model's requests carried out.
#include "ui/form1.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <string>

#include "ui/form2.h"
#include "ui/widget_support.h"

namespace raravoz::ui {

namespace {

// The stored pictures fill their buttons.
const QSize kButtonPixels = QSizeFromTwips(forms::Row(forms::MainControl::Command1_0).place.width,
                                           forms::Row(forms::MainControl::Command1_0).place.height);

// A picture control as assistive technology sees it: a push button whose press action clicks
// it. Its name is the widget's accessible name; its state (no keyboard focus) is the widget's.
class PictureButtonAccessible final : public QAccessibleWidget {
  public:
    explicit PictureButtonAccessible(PictureControl* control)
        : QAccessibleWidget(control, QAccessible::Button) {}

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            static_cast<PictureControl*>(widget())->press();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
};

QAccessibleInterface* PictureControlAccessible(const QString& /*className*/, QObject* object) {
    auto* control = qobject_cast<PictureControl*>(object);
    return control != nullptr ? new PictureButtonAccessible(control) : nullptr;
}

}  // namespace

PictureControl::PictureControl(int index, QWidget* parent) : QWidget(parent), index_(index) {
    static const bool accessible = [] {
        QAccessible::installFactory(&PictureControlAccessible);
        return true;
    }();
    (void)accessible;
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

void PictureControl::press() {
    QMetaObject::invokeMethod(
        this, [this] { emit clicked(index_); }, Qt::QueuedConnection);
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

const QString Form1::kCaption = QString::fromStdString(forms::Form1Window().caption);

Form1::Form1(PageOptions& options, Platform& platform, QWidget* parent)
    : QWidget(parent), options_(options), platform_(platform), model_(options, platform, *this) {
    const forms::WindowLayout& window = forms::Form1Window();
    setWindowTitle(kCaption);
    // A fixed window with minimise and close buttons and no maximise button.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                            Qt::MSWindowsFixedSizeDialogHint;
    if (window.minimiseBox) flags |= Qt::WindowMinimizeButtonHint;
    if (window.maximiseBox) flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
    setFixedSize(QSizeFromTwips(window.clientWidth, window.clientHeight));
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);

    renderPictures(devicePixelRatioF());

    const forms::ControlRow& label = forms::Row(forms::MainControl::Label1);
    Label1_ = new MoveEatingLabel(QString::fromStdString(label.design), this);
    Label1_->setObjectName(QString::fromLatin1(label.name));
    Label1_->setGeometry(QRectFromTwips(label.place));
    Label1_->setAlignment(label.centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    QPalette red = Label1_->palette();
    red.setColor(QPalette::WindowText, QColor::fromRgb(forms::kVersionLabelColour));
    Label1_->setPalette(red);
    Label1_->setAutoFillBackground(false);  // transparent: the banner shows through

    for (int i = 0; i < 2; ++i) {
        const forms::ControlRow& row = forms::Row(i == kBegin ? forms::MainControl::Command1_0
                                                              : forms::MainControl::Command1_1);
        Command1_[i] = new PictureControl(i, this);
        Command1_[i]->setObjectName(QString::fromLatin1(row.name));
        Command1_[i]->setAccessibleName(QString::fromStdString(forms::AccessibleName(row)));
        Command1_[i]->setGeometry(QRectFromTwips(row.place));
        connect(Command1_[i], &PictureControl::mouseMoved, this, &Form1::Command1_MouseMove);
        connect(Command1_[i], &PictureControl::clicked, this, &Form1::Command1_Click);
    }
    for (int i = 0; i < 2; ++i) SetPicture(i, model_.Shown(i));

    Form_Load();
}

// Draws the banner now and drops the stored pictures, which Image1 draws when first asked
// for; the highlighted ones are often never needed, and start-up is the quicker for it.
void Form1::renderPictures(qreal ratio) {
    ratio_ = ratio;
    banner_ = RenderSvg(ArtResource(forms::kBannerFile),
                        QSize(forms::kBannerPixels.width, forms::kBannerPixels.height), ratio);
    for (QPixmap& picture : Image1_) picture = QPixmap();
}

const QPixmap& Form1::Image1(int Index) const {
    QPixmap& picture = Image1_.at(Index);
    if (picture.isNull()) {
        picture = RenderSvg(ArtResource(forms::kPictureFiles.at(static_cast<std::size_t>(Index))),
                            kButtonPixels, ratio_);
    }
    return picture;
}

void Form1::CentreOnScreen() {
    ui::CentreOnScreen(*this);
}

void Form1::SetPicture(int Index, forms::Picture picture) {
    Command1(Index).setPicture(Image1(static_cast<int>(picture)));
}

void Form1::ShowOptions() {
    Form2 dlg(options_, platform_);
    dlg.exec();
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

}  // namespace raravoz::ui
