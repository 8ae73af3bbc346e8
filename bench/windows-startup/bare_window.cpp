// The yardstick for the Windows desktop program's start-up: a bare Win32 window with the main
// window's caption, styles and client size, shown and painted (an empty client area), with the
// same manifest. Linked with first_paint_hook.cpp, it ends at its first paint. With
// BARE_WITH_LABEL=1 it also shows one line of text in a static control, which shows how much of
// the difference is the start of the system's fonts alone.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "forms/form1.h"
#include "forms/twips.h"

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"BareWindow";
    RegisterClassW(&windowClass);

    const auto& layout = raravoz::forms::Form1Window();
    const auto client = raravoz::forms::SizeFromTwips(layout.clientWidth, layout.clientHeight);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, client.width, client.height};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Bare window", style,
                                  CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    const char* withLabel = std::getenv("BARE_WITH_LABEL");
    if (withLabel != nullptr && std::strcmp(withLabel, "1") == 0) {
        CreateWindowExW(0, L"STATIC", L"Version 1.3", WS_CHILD | WS_VISIBLE | SS_CENTER, 176, 56,
                        120, 15, window, nullptr, instance, nullptr);
    }
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
