// Linked into a Windows program for start-up measurements: ends the program at its first paint.
// Message hooks on the starting thread wait for the first WM_PAINT of any window (sent, as by
// UpdateWindow, or taken from the queue), paint that window's top-level window and all its
// controls at once, let the system put the pixels on the screen, print the milliseconds since
// the process was created to standard error and exit. Static objects set the hooks before the
// program's own start, on the starting thread.
#include <windows.h>

#include <cstdio>

namespace {

double MillisecondsSinceProcessStart() {
    FILETIME creation{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    FILETIME now{};
    GetProcessTimes(GetCurrentProcess(), &creation, &exited, &kernel, &user);
    GetSystemTimePreciseAsFileTime(&now);
    auto ticks = [](FILETIME t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(now) - ticks(creation)) / 10000.0;  // 100 ns ticks
}

bool ending = false;

// Paints the window's top-level window and all its controls now, then ends the program.
void EndAfterPaintOf(HWND window) {
    if (ending) {
        return;  // the paints this sends come back through the hooks
    }
    ending = true;
    RedrawWindow(GetAncestor(window, GA_ROOT), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
    // An idle wait is where Wine hands what was painted to the X server.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
    std::fprintf(stderr, "first paint %.1f ms\n", MillisecondsSinceProcessStart());
    std::fflush(stderr);
    ExitProcess(0);
}

// A WM_PAINT sent to a window procedure (UpdateWindow), once it has been handled.
LRESULT CALLBACK AfterSentMessage(int code, WPARAM sender, LPARAM message) {
    const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(message);
    if (code == HC_ACTION && sent->message == WM_PAINT && sent->hwnd != nullptr) {
        EndAfterPaintOf(sent->hwnd);
    }
    return CallNextHookEx(nullptr, code, sender, message);
}

// A WM_PAINT taken from the queue, before it is dispatched.
LRESULT CALLBACK OnQueuedMessage(int code, WPARAM remove, LPARAM message) {
    const auto* queued = reinterpret_cast<const MSG*>(message);
    if (code == HC_ACTION && queued->message == WM_PAINT && queued->hwnd != nullptr) {
        EndAfterPaintOf(queued->hwnd);
    }
    return CallNextHookEx(nullptr, code, remove, message);
}

struct FirstPaintHooks {
    FirstPaintHooks() {
        SetWindowsHookExW(WH_CALLWNDPROCRET, AfterSentMessage, nullptr, GetCurrentThreadId());
        SetWindowsHookExW(WH_GETMESSAGE, OnQueuedMessage, nullptr, GetCurrentThreadId());
    }
};
const FirstPaintHooks hooks;

}  // namespace
