// The platform parts of the windows over Win32: the shell's folder dialog, the colour and
// file-open choosers of the common dialogs, the message box and the system's sound.
#pragma once

#include <windows.h>

#include <commdlg.h>
#include <shlobj.h>

#include <cstdint>
#include <string>

#include "forms/platform.h"

namespace raravoz::win32 {

// The choosers' calls into shell32 and comdlg32, found in the system folder on their first use:
// loading those DLLs (and the ones they pull in) at the program's start would slow its first
// paint by several milliseconds. A call whose DLL or name is not there is null.
struct ChooserCalls {
    decltype(&::SHGetKnownFolderItem) SHGetKnownFolderItem = nullptr;
    decltype(&::ChooseColorW) ChooseColorW = nullptr;
    decltype(&::GetOpenFileNameW) GetOpenFileNameW = nullptr;
    decltype(&::CommDlgExtendedError) CommDlgExtendedError = nullptr;
};
const ChooserCalls& Choosers();

// IFileDialog picking folders, owned by the main window, with the prompt as its title and
// starting at the user's home folder. It starts COM on its thread at its first use, and ends it
// when it goes.
class ShellFolderChooser final : public forms::FolderChooser {
  public:
    ShellFolderChooser() = default;
    ShellFolderChooser(const ShellFolderChooser&) = delete;
    ShellFolderChooser& operator=(const ShellFolderChooser&) = delete;
    ~ShellFolderChooser() override;

    std::string BrowseForFolder(forms::WindowHandle hWndOwner, const std::string& sPrompt) override;

  private:
    bool comStarted_ = false;
};

// The folder chooser's answer as the program takes it: the path as UTF-8, or the empty text
// when it names no existing folder (Wine's dialog can hand back a folder typed that is not
// there), which the caller treats as a cancel.
std::string ChosenFolder(const std::wstring& path);

// MessageBeep(MB_OK): the sound the system plays for its default event.
class SystemBeeper final : public forms::Beeper {
  public:
    void Beep() override;
};

// MessageBoxW with an OK button and the warning icon, modal to the owner.
class MessageWarningBox final : public forms::WarningBox {
  public:
    void Warn(forms::WindowHandle owner, const std::string& title,
              const std::string& message) override;
};

// dlg1 over ChooseColorW (opened at the current colour) and GetOpenFileNameW ("Images" and
// "All files"). A cancel throws forms::DialogCancelled; a failure of the dialog itself throws
// std::runtime_error naming its error code, and a chooser that cannot be loaded one saying so.
class CommonDialogs final : public forms::CommonDialog {
  public:
    void ShowColor(forms::WindowHandle owner) override;
    std::uint32_t Color() const override { return color_; }
    void SetColor(std::uint32_t color) override { color_ = color; }
    void ShowOpen(forms::WindowHandle owner) override;
    std::string FileName() const override { return fileName_; }

  private:
    std::uint32_t color_ = 0xFFFFFF;
    COLORREF customColors_[16]{};  // the chooser's custom colours, kept from one use to the next
    std::string fileName_;
};

}  // namespace raravoz::win32
