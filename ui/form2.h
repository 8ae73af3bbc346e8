// The options dialog, Form2, over Qt: its controls by their names, bound to the model.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/page_options.h"
#include "forms/form2.h"
#include "ui/platform.h"

class QCloseEvent;
class QKeyEvent;
class QShowEvent;

namespace raravoz::ui {

// The options dialog over Qt, a view over the model's Form2: its controls built from the
// model's table, the user's changes and clicks passed to the model, the model's requests
// carried out. Each showing builds it afresh from the design values; the constructor runs
// Form_Load, which centres it and copies the page options into the controls. Closing it (close
// box, window menu, Alt+F4) commits the controls back into the options; Enter and Escape do
// nothing. Destroying the object destroys the dialog.
class Form2 : public QDialog, private forms::Form2View {
    Q_OBJECT
  public:
    static const QString kCaption;  // "Options:"

    // Indexes of the control arrays, as the model has them.
    static constexpr int kImageDisplay = forms::kImageDisplay;
    static constexpr int kFileTypes = forms::kFileTypes;
    static constexpr int kPageOptions = forms::kPageOptions;
    static constexpr int kTableOptions = forms::kTableOptions;
    static constexpr int kTableDimensions = forms::kTableDimensions;
    static constexpr int kAbout = forms::kAbout;
    static constexpr int kWidth = forms::kWidth;
    static constexpr int kHeight = forms::kHeight;
    static constexpr int kBorderWidth = forms::kBorderWidth;
    static constexpr int kColumns = forms::kColumns;
    static constexpr int kGif = forms::kGif;
    static constexpr int kJpeg = forms::kJpeg;
    static constexpr int kBitmap = forms::kBitmap;
    static constexpr int kOther = forms::kOther;
    static constexpr int kBackColor = forms::kBackColor;
    static constexpr int kTextColor = forms::kTextColor;
    static constexpr int kSizeCross = forms::kSizeCross;
    static constexpr int kBorderWidthCaption = forms::kBorderWidthCaption;
    static constexpr int kRowCaption = forms::kRowCaption;
    static constexpr int kPlaceCaption = forms::kPlaceCaption;
    static constexpr int kProductLine = forms::kProductLine;
    static constexpr int kRightsNotice = forms::kRightsNotice;

    Form2(PageOptions& options, Platform& platform, QWidget* parent = nullptr);

    // The one font of the dialog: the first of the choices that is installed, else the last.
    static QFont dialogFont();
    // Fonts small and narrow enough that every caption fits its box, best first.
    static std::vector<QFont> dialogFontChoices();

    // The colour choosers: Index kBackColor or kTextColor.
    void Command2_Click(std::int16_t Index) { model_.Command2_Click(Index); }
    // The background picture chooser ("...").
    void Command1_Click() { model_.Command1_Click(); }

    // The model behind the dialog.
    const forms::Form2& model() const { return model_; }
    // The widget of a control of the model's table; null for one the build does not offer.
    QWidget* control(forms::Control control) const {
        return controls_.at(static_cast<std::size_t>(control));
    }

    // The controls, by their names; a control array takes its index.
    QGroupBox* Frame1(int Index) const { return as<QGroupBox>(forms::Frame1(Index)); }
    QCheckBox* Check1() const { return as<QCheckBox>(forms::Control::Check1); }
    QCheckBox* Check2(int Index) const { return as<QCheckBox>(forms::Check2(Index)); }
    QCheckBox* Check3() const { return as<QCheckBox>(forms::Control::Check3); }
    QCheckBox* Check4() const { return as<QCheckBox>(forms::Control::Check4); }
    QCheckBox* Check5() const { return as<QCheckBox>(forms::Control::Check5); }
    QCheckBox* Check6() const { return as<QCheckBox>(forms::Control::Check6); }
    // The "Thumbnails" box; null in a build without thumbnails.
    QCheckBox* Check7() const { return as<QCheckBox>(forms::Control::Check7); }
    // Text1(kHeight) lies left of the "x", Text1(kWidth) right of it.
    QLineEdit* Text1(int Index) const { return as<QLineEdit>(forms::Text1(Index)); }
    QLineEdit* Text2() const { return as<QLineEdit>(forms::Control::Text2); }
    QLineEdit* Text3() const { return as<QLineEdit>(forms::Control::Text3); }
    QLabel* Label1(int Index) const { return as<QLabel>(forms::Label1(Index)); }
    QLabel* Label2(int Index) const { return as<QLabel>(forms::Label2(Index)); }
    QLabel* Label3(int Index) const { return as<QLabel>(forms::Label3(Index)); }
    QLabel* Label4(int Index) const { return as<QLabel>(forms::Label4(Index)); }
    QPushButton* Command1() const { return as<QPushButton>(forms::Control::Command1); }
    QPushButton* Command2(int Index) const { return as<QPushButton>(forms::Command2(Index)); }
    QLabel* Image1() const { return as<QLabel>(forms::Control::Image1); }

    // Every way of ending the dialog goes through close(), so the commit always runs.
    void done(int result) override;
    // Escape: the dialog has no cancel button and stays open.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    template <typename T>
    T* as(forms::Control c) const {
        return static_cast<T*>(control(c));
    }

    void buildControls();
    void connectControls();
    void setUpTabOrder();

    // The model's requests.
    forms::WindowHandle hWnd() override { return static_cast<QWidget*>(this); }
    void CentreOnScreen() override;
    void SetText(forms::Control control, const std::string& text) override;
    void SetTicked(forms::Control box, bool ticked) override;
    void SetEnabled(forms::Control control, bool enabled) override;
    void Focus(forms::Control control) override;
    void FocusAndSelectAll(forms::Control box) override;
    void SetDescription(forms::Control control, const std::string& description) override;

    forms::Form2 model_;
    std::array<QWidget*, forms::kControlCount> controls_{};
};

}  // namespace raravoz::ui
