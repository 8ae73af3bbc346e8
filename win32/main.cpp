// raravoz.exe: the desktop program on Windows. Starting it shows the main window; closing the
// main window ends it.
#include <windows.h>

#include <memory>
#include <optional>

#include "core/page_options.h"
#include "win32/background_work.h"
#include "win32/form1_window.h"
#include "win32/platform.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int nCmdShow) {
    // The manifest asks for Per-Monitor v2; this is for a Windows that does not read it there.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // The common controls are loaded by the options dialog, the first window that has any.
    raravoz::PageOptions options;
    raravoz::win32::ShellFolderChooser chooser;
    raravoz::win32::SystemBeeper beeper;
    raravoz::win32::MessageWarningBox warnings;
    raravoz::win32::CommonDialogs dlg1;
    raravoz::forms::Platform platform{chooser, beeper, warnings, dlg1};
    // The "Thumbnails" box and its pages, where the build has a thumbnailer.
    raravoz::win32::Win32BackgroundWork background;
    const std::unique_ptr<raravoz::forms::Thumbnailer> thumbnailer =
        raravoz::win32::MakeThumbnailer();
    std::optional<raravoz::forms::DesktopThumbnails> thumbnails;
    if (thumbnailer) platform.thumbnails = &thumbnails.emplace(*thumbnailer, background);

    int status = 0;
    {
        raravoz::win32::MainWindow window(options, platform);
        if (!window.Create()) {
            MessageBoxW(nullptr, L"The main window cannot be created.", L"Raravoz",
                        MB_OK | MB_ICONERROR);
            status = 1;
        } else {
            ShowWindow(window.handle(), nCmdShow);
            UpdateWindow(window.handle());
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            status = static_cast<int>(message.wParam);
        }
    }
    return status;
}
