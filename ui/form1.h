#pragma once

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>
#include <array>

#include "core/image_listing.h"
#include "core/page_options.h"
#include "ui/platform.h"

namespace raravoz::ui {

// An element of a picture-control array: shows one picture with no border, takes no focus and
// no keys, and reports pointer moves and clicks with its index.
class PictureControl : public QWidget {
    Q_OBJECT
  public:
    PictureControl(int index, QWidget* parent);

    int Index() const { return index_; }
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }

  signals:
    void mouseMoved(int index);
    void clicked(int index);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int index_;
    QPixmap picture_;
    bool pressed_ = false;
};

// A label that takes pointer moves itself, so a move over it reaches neither the window nor a
// button.
class MoveEatingLabel : public QLabel {
    Q_OBJECT
  public:
    MoveEatingLabel(const QString& text, QWidget* parent);

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};

// The program icon, drawn from its SVG at the sizes window managers and task bars ask for.
QIcon ProgramIcon();

// A window position in twips.
struct TwipsPosition {
    float top = 0;
    float left = 0;
};

// The main window: a banner, the version label and the BEGIN and OPTIONS picture buttons.
// Form_Load runs at the end of the constructor, so the options hold their defaults and the
// window is centred before anyone can show it.
class Form1 : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kTwipsPerPixel = 15;
    static constexpr int kBegin = 0;
    static constexpr int kOptions = 1;
    // Indexes into Image1: the stored pictures.
    static constexpr int kBeginNormal = 0;
    static constexpr int kBeginHighlighted = 1;
    static constexpr int kOptionsNormal = 2;
    static constexpr int kOptionsHighlighted = 3;

    static const QString kCaption;      // "Raravoz 1.3"
    static const QString kBeginPrompt;  // the folder chooser's prompt

    Form1(PageOptions& options, Platform& platform, QWidget* parent = nullptr);

    // Event handlers.
    void Form_Load();
    void Command1_Click(int Index);
    void Command1_MouseMove(int Index);
    void Form_MouseMove();

    // Shows the folder chooser owned by hWndOwner; the chosen path or the empty text.
    QString BrowseForFolder(QWidget* hWndOwner, const QString& sPrompt);
    // Writes the index page of the folder; beeps on success, shows the error otherwise.
    void MakePage(const QString& folder);

    // The window position that centres a window of the given outer size on a screen of the
    // given size, all in twips. Single precision, not clamped: a window larger than the
    // screen gets a negative position.
    static TwipsPosition CentredPosition(float screenWidth, float screenHeight, float windowWidth,
                                         float windowHeight);
    // Twips to whole pixels, rounded to the nearest pixel, halves away from zero.
    static int PixelsFromTwips(float twips);

    // Index 0 is BEGIN, 1 is OPTIONS.
    PictureControl& Command1(int Index) { return *Command1_.at(Index); }
    const PictureControl& Command1(int Index) const { return *Command1_.at(Index); }
    // Which stored picture (an Image1 index) the button shows, or -1 for none of them.
    int Command1Picture(int Index) const;
    // The stored pictures; each is drawn when first needed.
    const QPixmap& Image1(int Index) const;
    const QPixmap& Banner() const { return banner_; }
    QLabel& Label1() { return *Label1_; }
    ImageListing& File1() { return File1_; }
    // How many times the window itself has been painted.
    int RepaintCount() const { return repaintCount_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void CentreOnScreen();
    void RenderPictures(qreal ratio);

    PageOptions& options_;
    Platform& platform_;
    QPixmap banner_;
    mutable std::array<QPixmap, 4> Image1_;  // null until drawn
    qreal ratio_ = 1;                        // the pixel ratio the pictures are drawn at
    std::array<PictureControl*, 2> Command1_{};
    MoveEatingLabel* Label1_ = nullptr;
    ImageListing File1_;
    int repaintCount_ = 0;
    // The outer size the last centring used; when the frame becomes known after showing, the
    // window is centred once more with its true outer size, before its first paint.
    QSize centredOuterSize_;
    bool recentred_ = false;
};

// Centres a window's outer frame on its screen with the main window's formula, in twips, and
// gives the outer size it used.
QSize CentreWindow(QWidget& window);

}  // namespace raravoz::ui
