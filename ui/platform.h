// The platform parts the windows use (folder chooser, beep, warning box, colour and file
// choosers) over Qt.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "forms/platform.h"

class QWidget;

namespace raravoz::ui {

// The interfaces are the model's; the windows pass their own QWidget* as the owner handle.
using forms::Beeper;
using forms::CommonDialog;
using forms::DialogCancelled;
using forms::FolderChooser;
using forms::Platform;
using forms::WarningBox;
using forms::WindowHandle;

// The owner a platform part was given, as the widget it is.
inline QWidget* OwnerWidget(WindowHandle owner) {
    return static_cast<QWidget*>(owner);
}

class QtFolderChooser final : public FolderChooser {
  public:
    std::string BrowseForFolder(WindowHandle hWndOwner, const std::string& sPrompt) override;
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
    void Warn(WindowHandle owner, const std::string& title, const std::string& message) override;
};

class QtCommonDialog final : public CommonDialog {
  public:
    void ShowColor(WindowHandle owner) override;
    std::uint32_t Color() const override { return color_; }
    void SetColor(std::uint32_t color) override { color_ = color; }
    void ShowOpen(WindowHandle owner) override;
    std::string FileName() const override { return fileName_; }

  private:
    std::uint32_t color_ = 0xFFFFFF;
    std::string fileName_;
};

}  // namespace raravoz::ui
