// Twips, centring, the program icon, SVG pictures and text conversions for both windows.
#include "ui/widget_support.h"

#include <QEvent>
#include <QFile>
#include <QScreen>
#include <QWidget>

#include "forms/form1.h"
#include "ui/art/art_render.h"

namespace raravoz::ui {

QSize QSizeFromTwips(int width, int height) {
    const forms::PixelSize size = forms::SizeFromTwips(width, height);
    return {size.width, size.height};
}

QRect QRectFromTwips(forms::TwipsRect twips) {
    const forms::PixelRect rect = forms::RectFromTwips(twips);
    return {rect.left, rect.top, rect.width, rect.height};
}

namespace {

// Moves the window so that its outer frame is centred on its screen; gives the outer size used.
QSize CentreWindow(QWidget& window) {
    const QSize outer = window.frameGeometry().size();
    const QScreen* shown = window.screen();
    if (shown == nullptr) return outer;
    const QRect area = shown->geometry();
    const forms::PixelPoint place = forms::CentredPlace(
        {area.x(), area.y(), area.width(), area.height()}, {outer.width(), outer.height()});
    window.move(place.x, place.y);
    return outer;
}

const QString kCentringName = QStringLiteral("raravoz-centring");

// Watches a window from its centring to its first paint and centres it again when a show or a
// move reveals an outer size other than the one used; then it goes.
class FrameCentring final : public QObject {
  public:
    explicit FrameCentring(QWidget& window) : QObject(&window), window_(window) {
        setObjectName(kCentringName);
        outer_ = CentreWindow(window_);
        window_.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_) return false;
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
                // The cap guards against a window manager that keeps changing its frame.
                if (window_.isVisible() && recentres_ < 2 &&
                    window_.frameGeometry().size() != outer_) {
                    ++recentres_;
                    outer_ = CentreWindow(window_);
                }
                break;
            case QEvent::Paint:
                window_.removeEventFilter(this);
                deleteLater();
                break;
            default:
                break;
        }
        return false;
    }

  private:
    QWidget& window_;
    QSize outer_;
    int recentres_ = 0;
};

}  // namespace

void CentreOnScreen(QWidget& window) {
    delete window.findChild<QObject*>(kCentringName, Qt::FindDirectChildrenOnly);
    new FrameCentring(window);
}

QString ArtResource(const char* file) {
    return QStringLiteral(":/raravoz/") + QString::fromLatin1(file);
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        icon.addPixmap(RenderSvg(ArtResource(forms::kIconFile), QSize(size, size), 1));
    }
    return icon;
}

QPixmap RenderSvg(const QString& resource, QSize logicalSize, qreal ratio) {
    // The pictures drawn ahead at build time spare start-up the SVG drawing.
    QImage image;
    if (ratio == 1.0 || ratio == 2.0) {
        image = LoadRaster(RasterResource(resource, logicalSize, static_cast<int>(ratio)));
    }
    if (image.isNull()) image = RenderArt(resource, logicalSize, ratio);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

std::string NarrowText(const QString& text) {
#ifdef _WIN32
    return text.toStdString();
#else
    return QFile::encodeName(text).toStdString();
#endif
}

QString WideText(const std::string& text) {
#ifdef _WIN32
    return QString::fromStdString(text);
#else
    return QFile::decodeName(QByteArray::fromStdString(text));
#endif
}

}  // namespace raravoz::ui
