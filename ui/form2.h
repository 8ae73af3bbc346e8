#pragma once

#include <QDialog>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/page_options.h"
#include "ui/platform.h"

class QCheckBox;
class QCloseEvent;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMoveEvent;
class QPushButton;
class QShowEvent;

namespace raravoz::ui {

// The options dialog. Each showing builds it afresh from the design values; the constructor
// runs Form_Load, which centres it and copies the page options into the controls. Closing it
// (close box, window menu, Alt+F4) commits the controls back into the options; Enter and
// Escape do nothing. Destroying the object destroys the dialog.
class Form2 : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kTwipsPerPixel = 15;
    static const QString kCaption;  // "Options:"

    Form2(PageOptions& options, Platform& platform, QWidget* parent = nullptr);

    // The one font of the dialog: the first of the choices that is installed, else the last.
    static QFont DialogFont();
    // Fonts small and narrow enough that every caption fits its box, best first.
    static std::vector<QFont> DialogFontChoices();
    // A rectangle given in twips, in pixels.
    static QRect RectFromTwips(int left, int top, int width, int height);

    // The colour choosers: Index 0 the background colour, 1 the text colour.
    void Command2_Click(std::int16_t Index);
    // The background picture chooser ("...").
    void Command1_Click();

    // The controls that take the keyboard, in their focus order (disabled ones are skipped).
    std::array<QWidget*, 18> FocusOrder() const;

    // The controls, by their names; a control array takes its index.
    QGroupBox* Frame1(int Index) const { return Frame1_.at(static_cast<std::size_t>(Index)); }
    QCheckBox* Check1() const { return Check1_; }
    QCheckBox* Check2(int Index) const { return Check2_.at(static_cast<std::size_t>(Index)); }
    QCheckBox* Check3() const { return Check3_; }
    QCheckBox* Check4() const { return Check4_; }
    QCheckBox* Check5() const { return Check5_; }
    QCheckBox* Check6() const { return Check6_; }
    // Text1(1) is the height (left of the "x"), Text1(0) the width, Text1(3) the border width,
    // Text1(4) the images on each row; there is no Text1(2).
    QLineEdit* Text1(int Index) const;
    QLineEdit* Text2() const { return Text2_; }
    QLineEdit* Text3() const { return Text3_; }
    QLabel* Label1(int Index) const { return Label1_.at(static_cast<std::size_t>(Index)); }
    QLabel* Label2(int Index) const { return Label2_.at(static_cast<std::size_t>(Index)); }
    QLabel* Label3(int Index) const { return Label3_.at(static_cast<std::size_t>(Index)); }
    QLabel* Label4(int Index) const { return Label4_.at(static_cast<std::size_t>(Index)); }
    QPushButton* Command1() const { return Command1_; }
    QPushButton* Command2(int Index) const { return Command2_.at(static_cast<std::size_t>(Index)); }
    QLabel* Image1() const { return Image1_; }

    // Every way of ending the dialog goes through close(), so the commit always runs.
    void done(int result) override;
    // Escape: the dialog has no cancel button and stays open.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void BuildControls();
    void SetTabOrder();
    void FocusFirstControl();

    void Form_Load();
    void LoadOptions();
    void CentreOnScreen();
    void RecentreForFrame();
    // The commit; false when a number box holds a bad number and the close is refused.
    bool Form_QueryUnload();
    // The number in a box, or nothing after telling the user and selecting the box.
    std::optional<std::int16_t> ReadNumber(QLineEdit* box, const QString& name, std::int16_t min,
                                           std::int16_t max);

    void Check1_Click();
    void Check2_Click(std::int16_t Index);
    void Check3_Click();
    void Check4_Click();

    PageOptions& options_;
    Platform& platform_;

    std::array<QGroupBox*, 6> Frame1_{};
    QCheckBox* Check1_ = nullptr;
    std::array<QCheckBox*, 4> Check2_{};
    QCheckBox* Check3_ = nullptr;
    QCheckBox* Check4_ = nullptr;
    QCheckBox* Check5_ = nullptr;
    QCheckBox* Check6_ = nullptr;
    std::array<QLineEdit*, 5> Text1_{};
    QLineEdit* Text2_ = nullptr;
    QLineEdit* Text3_ = nullptr;
    std::array<QLabel*, 2> Label1_{};
    std::array<QLabel*, 2> Label2_{};
    std::array<QLabel*, 2> Label3_{};
    std::array<QLabel*, 2> Label4_{};
    QPushButton* Command1_ = nullptr;
    std::array<QPushButton*, 2> Command2_{};
    QLabel* Image1_ = nullptr;

    // The outer size the last centring used, and how often the dialog was centred again
    // because the frame turned out different once shown.
    QSize centredOuterSize_;
    int recentres_ = 0;
};

}  // namespace raravoz::ui
