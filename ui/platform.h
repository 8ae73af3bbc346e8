// The platform parts the windows use (folder chooser, beep, warning box, colour and file
// choosers), each behind a small interface, and their implementations over Qt.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class QWidget;

namespace raravoz::ui {

// Each part is an interface so tests can put a fake in its place. The implementations over Qt
// are declared at the end.

// The folder chooser: modal to the owner, shows the prompt, gives the chosen folder's path or
// the empty text when the user cancels.
class FolderChooser {
  public:
    virtual ~FolderChooser() = default;
    virtual QString BrowseForFolder(QWidget* hWndOwner, const QString& sPrompt) = 0;
};

// The sign that something is done: the desktop's bell.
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
    // Opens at the colour last set or chosen.
    virtual void ShowColor(QWidget* parent) = 0;
    // The chosen colour: red in the lowest byte, green in the next, blue in the third.
    virtual std::uint32_t Color() const = 0;
    virtual void SetColor(std::uint32_t color) = 0;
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

// Qt's own beep. On a Wayland session Qt 6.4's beep makes no sound at all.
class QtBeep final : public Beeper {
  public:
    void Beep() override;
};

// Rings a bell, and beeps the fallback where the bell cannot be played (ring gives false).
class BellBeeper final : public Beeper {
  public:
    BellBeeper(std::function<bool()> ring, Beeper& fallback);
    void Beep() override;

  private:
    std::function<bool()> ring_;
    Beeper& fallback_;
};

class SoundThemeBell;

// The program's beeper: the desktop's bell from the freedesktop sound theme, or Qt's beep
// where no sound server or device answers.
class QtBeeper final : public Beeper {
  public:
    QtBeeper();
    // A bell of the caller's (on a sound device of its own) and a fallback in place of Qt's beep.
    QtBeeper(std::unique_ptr<SoundThemeBell> bell, Beeper& fallback);
    ~QtBeeper() override;
    void Beep() override;

  private:
    std::unique_ptr<SoundThemeBell> bell_;
    QtBeep qtBeep_;
    BellBeeper beeper_;
};

class QtWarningBox final : public WarningBox {
  public:
    void Warn(QWidget* parent, const QString& title, const QString& message) override;
};

class QtCommonDialog final : public CommonDialog {
  public:
    void ShowColor(QWidget* parent) override;
    std::uint32_t Color() const override { return color_; }
    void SetColor(std::uint32_t color) override { color_ = color; }
    void ShowOpen(QWidget* parent) override;
    QString FileName() const override { return fileName_; }

  private:
    std::uint32_t color_ = 0xFFFFFF;
    QString fileName_;
};

}  // namespace raravoz::ui
