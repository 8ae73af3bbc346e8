// The main window, Form1, and its two kinds of control: the picture buttons and the label that
// takes pointer moves itself.
#pragma once

#include <QLabel>
#include <QPixmap>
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

    int index() const { return index_; }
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

// The main window: a banner, the version label and the BEGIN and OPTIONS picture buttons.
// Form_Load runs at the end of the constructor, so the options hold their defaults and the
// window is centred before anyone can show it.
class Form1 : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kBegin = 0;
    static constexpr int kOptions = 1;
    // Indexes into Image1: the stored pictures.
    static constexpr int kBeginNormal = 0;
    static constexpr int kBeginHighlighted = 1;
    static constexpr int kOptionsNormal = 2;
    static constexpr int kOptionsHighlighted = 3;

    static const QString kCaption;      // "Raravoz " and the program's version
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

    // Index 0 is BEGIN, 1 is OPTIONS.
    PictureControl& Command1(int Index) { return *Command1_.at(Index); }
    const PictureControl& Command1(int Index) const { return *Command1_.at(Index); }
    // Which stored picture (an Image1 index) the button shows, or -1 for none of them.
    int shownPicture(int Index) const;
    // The stored pictures; each is drawn when first needed.
    const QPixmap& Image1(int Index) const;
    const QPixmap& banner() const { return banner_; }
    QLabel& Label1() { return *Label1_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void renderPictures(qreal ratio);

    PageOptions& options_;
    Platform& platform_;
    QPixmap banner_;
    mutable std::array<QPixmap, 4> Image1_;  // null until drawn
    qreal ratio_ = 1;                        // the pixel ratio the pictures are drawn at
    std::array<PictureControl*, 2> Command1_{};
    MoveEatingLabel* Label1_ = nullptr;
    ImageListing File1_;  // the hidden file-list control behind the page's listing
};

}  // namespace raravoz::ui
