#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

class QWidget;

namespace raravoz::ui {

// The platform parts the windows use, each behind a small interface so tests can put a fake in
// its place. The Qt implementations are declared at the end.

// The folder chooser: modal to the owner, shows the prompt, gives the chosen folder's path or
// the empty text when the user cancels.
class FolderChooser {
  public:
    virtual ~FolderChooser() = default;
    virtual QString BrowseForFolder(QWidget* hWndOwner, const QString& sPrompt) = 0;
};

// The system beep.
class Beeper {
  public:
    virtual ~Beeper() = default;
    virtual void Beep() = 0;
};

// A modal warning box with one OK button.
class WarningBox {
  public:
    virtual ~WarningBox() = default;
    virtual void Warn(QWidget* parent, const QString& title, const QString& message) = 0;
};

// Thrown by CommonDialog when the user cancels a choice.
class DialogCancelled : public std::runtime_error {
  public:
    DialogCancelled() : std::runtime_error("The choice was cancelled.") {}
};

// dlg1: the colour chooser and the file-open chooser. A cancel in either is reported as a
// failure by throwing DialogCancelled.
class CommonDialog {
  public:
    virtual ~CommonDialog() = default;
    virtual void ShowColor(QWidget* parent) = 0;
    // The chosen colour: red in the lowest byte, green in the next, blue in the third.
    virtual std::uint32_t Color() const = 0;
    virtual void ShowOpen(QWidget* parent) = 0;
    virtual QString FileName() const = 0;
};

// The set of platform parts handed to the windows.
struct Platform {
    FolderChooser& chooser;
    Beeper& beeper;
    WarningBox& warnings;
    CommonDialog& dlg1;
};

class QtFolderChooser final : public FolderChooser {
  public:
    QString BrowseForFolder(QWidget* hWndOwner, const QString& sPrompt) override;
};

class QtBeeper final : public Beeper {
  public:
    void Beep() override;
};

class QtWarningBox final : public WarningBox {
  public:
    void Warn(QWidget* parent, const QString& title, const QString& message) override;
};

class QtCommonDialog final : public CommonDialog {
  public:
    void ShowColor(QWidget* parent) override;
    std::uint32_t Color() const override { return color_; }
    void ShowOpen(QWidget* parent) override;
    QString FileName() const override { return fileName_; }

  private:
    std::uint32_t color_ = 0;
    QString fileName_;
};

}  // namespace raravoz::ui
