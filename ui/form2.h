// The options dialog, Form2: its controls by their names, the enabling rules, the colour and
// picture choosers, and the commit of the controls into the page options on close.
#pragma once

#include <QDialog>
#include <QFont>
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
    static const QString kCaption;  // "Options:"

    // Indexes of the control arrays.
    // Frame1: the six frames.
    static constexpr int kImageDisplay = 0;
    static constexpr int kFileTypes = 1;
    static constexpr int kPageOptions = 2;
    static constexpr int kTableOptions = 3;
    static constexpr int kTableDimensions = 4;
    static constexpr int kAbout = 5;
    // Text1: the picture sizes, the border width and the images on each row; no Text1(2).
    static constexpr int kWidth = 0;
    static constexpr int kHeight = 1;
    static constexpr int kBorderWidth = 3;
    static constexpr int kColumns = 4;
    // Check2: the file types.
    static constexpr int kGif = 0;
    static constexpr int kJpeg = 1;
    static constexpr int kBitmap = 2;
    static constexpr int kOther = 3;
    // Command2 and Label2: the colour choosers and their captions.
    static constexpr int kBackColor = 0;
    static constexpr int kTextColor = 1;
    // Label1: the "x" between the sizes and the "Width:" before the border width.
    static constexpr int kSizeCross = 0;
    static constexpr int kBorderWidthCaption = 1;
    // Label3: the captions after and before the images-on-each-row box.
    static constexpr int kRowCaption = 0;
    static constexpr int kPlaceCaption = 1;
    // Label4: the product line and the rights notice.
    static constexpr int kProductLine = 0;
    static constexpr int kRightsNotice = 1;

    Form2(PageOptions& options, Platform& platform, QWidget* parent = nullptr);

    // The one font of the dialog: the first of the choices that is installed, else the last.
    static QFont dialogFont();
    // Fonts small and narrow enough that every caption fits its box, best first.
    static std::vector<QFont> dialogFontChoices();

    // The colour choosers: Index kBackColor or kTextColor.
    void Command2_Click(std::int16_t Index);
    // The background picture chooser ("...").
    void Command1_Click();

    // The controls, by their names; a control array takes its index.
    QGroupBox* Frame1(int Index) const { return Frame1_.at(static_cast<std::size_t>(Index)); }
    QCheckBox* Check1() const { return Check1_; }
    QCheckBox* Check2(int Index) const { return Check2_.at(static_cast<std::size_t>(Index)); }
    QCheckBox* Check3() const { return Check3_; }
    QCheckBox* Check4() const { return Check4_; }
    QCheckBox* Check5() const { return Check5_; }
    QCheckBox* Check6() const { return Check6_; }
    // Text1(kHeight) lies left of the "x", Text1(kWidth) right of it.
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
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The controls that take the keyboard, in their focus order (disabled ones are skipped).
    std::array<QWidget*, 18> focusOrder() const;

    void buildControls();
    void nameControls();
    void connectControls();
    void setUpTabOrder();
    void focusFirstControl();

    void Form_Load();
    void LoadOptions();
    // The commit; false when a number box holds a bad number and the close is refused.
    bool Form_QueryUnload();
    // The number in a box, or nothing after telling the user and selecting the box.
    std::optional<std::int16_t> readNumber(QLineEdit* box, const QString& name, std::int16_t min,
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
};

}  // namespace raravoz::ui
