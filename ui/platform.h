// The platform parts the windows use (folder chooser, beep, warning box, colour and file
// choosers, the thumbnails and the work run off the UI thread) over Qt.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "forms/platform.h"

class QWidget;

namespace raravoz::ui {

// The interfaces are the model's; the windows pass their own QWidget* as the owner handle.
using forms::BackgroundWork;
using forms::Beeper;
using forms::CommonDialog;
using forms::DesktopThumbnails;
using forms::DialogCancelled;
using forms::FolderChooser;
using forms::Platform;
using forms::Thumbnailer;
using forms::WarningBox;
using forms::WindowHandle;
using forms::WorkProgress;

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

// Runs the work on a thread of its own while a local event loop keeps the owner painted and
// holds back the user's input; after the delay a modal QProgressDialog with a Cancel button
// shows the count, until the work has ended.
class QtBackgroundWork final : public BackgroundWork {
  public:
    static constexpr std::chrono::milliseconds kDelay{1000};
    explicit QtBackgroundWork(std::chrono::milliseconds delay = kDelay) : delay_(delay) {}
    void Run(WindowHandle owner, const std::string& title, WorkProgress& progress,
             const std::function<void()>& work) override;

  private:
    std::chrono::milliseconds delay_;
};

// The thumbnails of raravoz-index -t --lazy (its default size, on every core); none in a build
// without thumbnails.
std::unique_ptr<Thumbnailer> MakeThumbnailer();

}  // namespace raravoz::ui
