// Work off the window's thread over Win32, with a progress dialog that appears when it takes a
// while; and the thumbnailer of the Windows build.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "forms/platform.h"

namespace raravoz::win32 {

// Runs the work on a thread of its own while the window's thread keeps taking messages with the
// owner disabled, so it is painted and takes no input; after the delay a progress dialog owned
// by it (class "RaravozProgress") shows the count, of a fixed width that fits the longest, with
// a progress bar and Cancel (Escape and the close box too), until the work has ended.
class Win32BackgroundWork final : public forms::BackgroundWork {
  public:
    static constexpr DWORD kDelayMilliseconds = 1000;
    explicit Win32BackgroundWork(DWORD delayMilliseconds = kDelayMilliseconds)
        : delay_(delayMilliseconds) {}
    void Run(forms::WindowHandle owner, const std::string& title, forms::WorkProgress& progress,
             const std::function<void()>& work) override;

  private:
    DWORD delay_;
};

// The progress dialog's controls, by id: the count's text, the bar and Cancel (IDCANCEL).
inline constexpr int kProgressTextId = 101;
inline constexpr int kProgressBarId = 102;

// The thumbnails of the desktop program's pages, those of raravoz-index.exe -t --lazy; none in a
// build without the thumbnail engine, whose options dialog then offers no "Thumbnails" box.
std::unique_ptr<forms::Thumbnailer> MakeThumbnailer();

}  // namespace raravoz::win32
