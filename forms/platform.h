// The platform parts the two windows use, free of any toolkit: the folder chooser, the beeper,
// the warning box, the common dialog with its colour and file-open choosers and, in a build that
// can make them, the thumbnails with the work that runs them off the UI thread. Each front end
// implements them over its toolkit; tests put fakes in their place. Texts are UTF-8 (names in
// the core's narrow encoding: UTF-8 on Windows, the file system's bytes elsewhere).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/folder_handle.h"
#include "core/image_listing.h"
#include "core/page_options.h"
#include "core/page_writer.h"

namespace raravoz::forms {

// A window of the front end's own (a QWidget*, an HWND), passed through the model untouched so
// the platform parts can make their dialogs modal to it.
using WindowHandle = void*;

// Modal to the owner, shows the prompt, starts at the user's home folder; gives the chosen
// folder's path, or the empty text when the user cancels or no path can be had.
class FolderChooser {
  public:
    virtual ~FolderChooser() = default;
    virtual std::string BrowseForFolder(WindowHandle hWndOwner, const std::string& sPrompt) = 0;
};

// The sign that a page is written.
class Beeper {
  public:
    virtual ~Beeper() = default;
    virtual void Beep() = 0;
};

// A modal warning box with one OK button.
class WarningBox {
  public:
    virtual ~WarningBox() = default;
    virtual void Warn(WindowHandle owner, const std::string& title, const std::string& message) = 0;
};

// Thrown by CommonDialog when the user cancels a choice.
class DialogCancelled : public std::runtime_error {
  public:
    DialogCancelled() : std::runtime_error("The choice was cancelled.") {}
};

// dlg1: the colour chooser and the file-open chooser. A cancel in either is reported as a
// failure by throwing DialogCancelled; any other failure throws too.
class CommonDialog {
  public:
    virtual ~CommonDialog() = default;
    // Opens at Color(), modal to the owner.
    virtual void ShowColor(WindowHandle owner) = 0;
    // The colour: red in the lowest byte, green in the next, blue in the third.
    virtual std::uint32_t Color() const = 0;
    virtual void SetColor(std::uint32_t color) = 0;
    // Offers "Images" first and "All files" second, modal to the owner.
    virtual void ShowOpen(WindowHandle owner) = 0;
    virtual std::string FileName() const = 0;
};

// How far a piece of work running off the UI thread has come, and the user's wish that it stop;
// written and read from both threads.
struct WorkProgress {
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
    std::atomic<bool> cancel{false};
};

// Thrown by work that stopped because WorkProgress::cancel was set. Not a std::exception, so
// that no step which names its failures takes it for one.
struct WorkCancelled {};

// Makes a folder's thumbnails for its page.
class Thumbnailer {
  public:
    virtual ~Thumbnailer() = default;
    // The cells of the folder's page with thumbnails and lazy loading, as raravoz-index -t
    // --lazy gives them, the thumbnails brought up to date in the folder (listing holds its
    // pictures). Counts its pictures into progress; once progress.cancel is set it begins no
    // further picture and throws WorkCancelled. A picture without a thumbnail adds its message
    // to messages and keeps its cell, showing the picture itself.
    virtual CellExtras Cells(const std::string& folderText, const FolderHandle& folder,
                             const ImageListing& listing, const std::string& patterns,
                             WorkProgress& progress, std::vector<std::string>& messages) = 0;
    // The folders whose page it refuses (its own thumbnail folders).
    virtual SkipRule Skipped() const = 0;
};

// Runs work off the UI thread.
class BackgroundWork {
  public:
    virtual ~BackgroundWork() = default;
    // Runs work on a thread of its own and returns when the work has ended, rethrowing what it
    // threw. Meanwhile the owner window is painted but takes no input; once the work has taken
    // longer than a second, a modal progress dialog shows progress.done of progress.total, and
    // its Cancel sets progress.cancel.
    virtual void Run(WindowHandle owner, const std::string& title, WorkProgress& progress,
                     const std::function<void()>& work) = 0;
};

// Thumbnails in the desktop program's pages, in a build that can make them.
struct DesktopThumbnails {
    Thumbnailer& thumbnailer;
    BackgroundWork& background;
    // The "Thumbnails" box's setting, kept beside the PageOptions record: with it, BEGIN
    // writes the page with thumbnails and lazy loading. A flag as the record's are (-1 or 0).
    std::int16_t bThumbnails = kFalse;
};

// The set of platform parts handed to the windows.
struct Platform {
    FolderChooser& chooser;
    Beeper& beeper;
    WarningBox& warnings;
    CommonDialog& dlg1;
    // None in a build without thumbnails: the options dialog then offers no "Thumbnails" box.
    DesktopThumbnails* thumbnails = nullptr;
};

}  // namespace raravoz::forms
