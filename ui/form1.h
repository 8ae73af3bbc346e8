// The main window, Form1, and its two kinds of control: the picture buttons and the label that
// takes pointer moves itself.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <array>

#include "core/page_options.h"
#include "forms/form1.h"
#include "ui/platform.h"

namespace raravoz::ui {

// An element of a picture-control array: shows one picture with no border, takes no focus and
// no keys, and reports pointer moves and clicks with its index. To assistive technology it is
// a push button named by its accessible name, whose press action clicks it.
class PictureControl : public QWidget {
    Q_OBJECT
  public:
    PictureControl(int index, QWidget* parent);

    int index() const { return index_; }
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }
    // A click that comes from assistive technology's press action: reported once the action
    // has returned, so that the tool is not kept waiting while the click's dialog is open.
    void press();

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

// The main window: a banner, the version label and the BEGIN and OPTIONS picture buttons, a
// view over the model's Form1, which decides what each event does. Form_Load runs at the end of
// the constructor, so the options hold their defaults and the window is centred before anyone
// can show it.
class Form1 : public QWidget, private forms::Form1View {
    Q_OBJECT
  public:
    static constexpr int kBegin = forms::kBegin;
    static constexpr int kOptions = forms::kOptions;
    // Indexes into Image1: the stored pictures.
    static constexpr int kBeginNormal = static_cast<int>(forms::Picture::BeginNormal);
    static constexpr int kBeginHighlighted = static_cast<int>(forms::Picture::BeginHighlighted);
    static constexpr int kOptionsNormal = static_cast<int>(forms::Picture::OptionsNormal);
    static constexpr int kOptionsHighlighted = static_cast<int>(forms::Picture::OptionsHighlighted);

    static const QString kCaption;  // "Raravoz " and the program's version

    Form1(PageOptions& options, Platform& platform, QWidget* parent = nullptr);

    // Event handlers, as the model has them.
    void Form_Load() { model_.Form_Load(); }
    void Command1_Click(int Index) { model_.Command1_Click(Index); }
    void Command1_MouseMove(int Index) { model_.Command1_MouseMove(Index); }
    void Form_MouseMove() { model_.Form_MouseMove(); }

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
    // The model's requests.
    forms::WindowHandle hWnd() override { return static_cast<QWidget*>(this); }
    void CentreOnScreen() override;
    void SetPicture(int Index, forms::Picture picture) override;
    void Refresh() override { repaint(); }
    void ShowOptions() override;

    void renderPictures(qreal ratio);

    PageOptions& options_;
    Platform& platform_;
    forms::Form1 model_;
    QPixmap banner_;
    mutable std::array<QPixmap, 4> Image1_;  // null until drawn
    qreal ratio_ = 1;                        // the pixel ratio the pictures are drawn at
    std::array<PictureControl*, 2> Command1_{};
    MoveEatingLabel* Label1_ = nullptr;
};

}  // namespace raravoz::ui
