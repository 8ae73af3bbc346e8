// The platform parts the two windows use, free of any toolkit: the folder chooser, the beeper,
// the warning box and the common dialog with its colour and file-open choosers. Each front end
// implements them over its toolkit; tests put fakes in their place. Texts are UTF-8 (names in
// the core's narrow encoding: UTF-8 on Windows, the file system's bytes elsewhere).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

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

// The set of platform parts handed to the windows.
struct Platform {
    FolderChooser& chooser;
    Beeper& beeper;
    WarningBox& warnings;
    CommonDialog& dlg1;
};

}  // namespace raravoz::forms
