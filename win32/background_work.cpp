// Work off the window's thread with a progress dialog over Win32.
#include "win32/background_work.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <stdexcept>

#include "forms/progress_text.h"
#include "forms/twips.h"
#include "forms/work_thread.h"
#include "win32/window_support.h"

#ifdef RARAVOZ_HAVE_THUMBNAILS
#include "forms/thumbnails/page_thumbnailer.h"
#endif

namespace raravoz::win32 {

namespace {

constexpr wchar_t kProgressClass[] = L"RaravozProgress";
constexpr DWORD kPollMilliseconds = 100;

// The progress dialog: its text, bar and Cancel, placed at the owner's DPI; Cancel, Escape
// (IsDialogMessage's IDCANCEL) and the close box set the work's cancel flag.
class ProgressDialog {
  public:
    explicit ProgressDialog(forms::WorkProgress& progress) : progress_(progress) {}
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;
    ~ProgressDialog() {
        if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    }

    bool Create(HWND owner, const std::string& title);
    void Update();
    HWND handle() const { return hwnd_; }

  private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Cancel();

    forms::WorkProgress& progress_;
    HWND hwnd_ = nullptr;
    HWND text_ = nullptr;
    HWND bar_ = nullptr;
    HWND cancel_ = nullptr;
    DialogFont font_;
    std::wstring shown_;
};

bool ProgressDialog::Create(HWND owner, const std::string& title) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    static const bool registered = [instance] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &ProgressDialog::Proc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kProgressClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    if (!registered) return false;
    LoadCommonControls();
    const int dpi = owner != nullptr ? static_cast<int>(GetDpiForWindow(owner))
                                     : static_cast<int>(GetDpiForSystem());
    const auto px = [dpi](int pixelsAt96) { return MulDiv(pixelsAt96, dpi, forms::kDefaultDpi); };
    font_.Choose({}, dpi);

    // The width fits the longest count, so the dialog never grows as the count gains digits.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font_.handle());
    const std::wstring widest = Wide(forms::WidestProgressText());
    SIZE extent{};
    GetTextExtentPoint32W(dc, widest.c_str(), static_cast<int>(widest.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    const int margin = px(11);
    const int textHeight = std::max<int>(extent.cy, px(13));
    const int barHeight = px(15);
    const int buttonWidth = px(75);
    const int buttonHeight = px(23);
    const int clientWidth = extent.cx + 2 * margin;
    const int barTop = margin + textHeight + px(7);
    const int buttonTop = barTop + barHeight + px(11);
    const int clientHeight = buttonTop + buttonHeight + margin;

    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Centred over the owner.
    RECT over{};
    if (owner == nullptr || !GetWindowRect(owner, &over)) {
        over = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    const int left = over.left + (over.right - over.left - width) / 2;
    const int top = over.top + (over.bottom - over.top - height) / 2;
    hwnd_ = CreateWindowExW(exStyle, kProgressClass, Wide(title).c_str(), style, left, top, width,
                            height, owner, nullptr, instance, this);
    if (hwnd_ == nullptr) return false;
    text_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                            margin, margin, extent.cx, textHeight, hwnd_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgressTextId)),
                            instance, nullptr);
    bar_ = CreateWindowExW(
        0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, margin, barTop, extent.cx, barHeight, hwnd_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgressBarId)), instance, nullptr);
    cancel_ = CreateWindowExW(
        0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
        clientWidth - margin - buttonWidth, buttonTop, buttonWidth, buttonHeight, hwnd_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)), instance, nullptr);
    if (text_ == nullptr || bar_ == nullptr || cancel_ == nullptr) return false;
    for (HWND control : {text_, cancel_}) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.handle()), FALSE);
    }
    Update();
    ShowWindow(hwnd_, SW_SHOW);
    SetFocus(cancel_);
    return true;
}

void ProgressDialog::Update() {
    const std::size_t total = progress_.total.load();
    if (total != 0) {
        // The bar counts in thousandths, as its range is 16 bits on older Windows.
        const std::size_t done = std::min(progress_.done.load(), total);
        SendMessageW(bar_, PBM_SETRANGE32, 0, 1000);
        SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(done * 1000 / total), 0);
    }
    const std::wstring text = Wide(forms::ProgressText(progress_));
    if (text != shown_) {
        shown_ = text;
        SetWindowTextW(text_, text.c_str());
    }
}

void ProgressDialog::Cancel() {
    progress_.cancel.store(true);
    EnableWindow(cancel_, FALSE);
    Update();
}

LRESULT CALLBACK ProgressDialog::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ObjectWindowProc(window, message, wParam, lParam, &ProgressDialog::hwnd_,
                            &ProgressDialog::Handle);
}

LRESULT ProgressDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL) Cancel();
            return 0;
        case WM_CLOSE:
            Cancel();  // the dialog stays until the work stops
            return 0;
        default:
            return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

}  // namespace

void Win32BackgroundWork::Run(forms::WindowHandle ownerHandle, const std::string& title,
                              forms::WorkProgress& progress, const std::function<void()>& work) {
    HWND owner = static_cast<HWND>(ownerHandle);
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ended == nullptr) throw std::runtime_error("No event for the work can be made.");
    forms::WorkThread worker(work, [ended] { SetEvent(ended); });

    // The owner takes no input meanwhile, as while a plain page is written, but is painted.
    const bool ownerWasEnabled = owner != nullptr && EnableWindow(owner, FALSE) == 0;
    const ULONGLONG start = GetTickCount64();
    ProgressDialog dialog(progress);
    bool dialogTried = false;
    bool quit = false;
    int quitCode = 0;
    while (!worker.Finished()) {
        DWORD wait = kPollMilliseconds;
        if (!dialogTried) {
            const ULONGLONG elapsed = GetTickCount64() - start;
            if (elapsed >= delay_) {
                dialogTried = true;
                dialog.Create(owner, title);
            } else {
                wait = static_cast<DWORD>(delay_ - elapsed);
            }
        }
        MsgWaitForMultipleObjectsEx(1, &ended, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The program is ending: the loop it runs in takes the request over afterwards.
                quit = true;
                quitCode = static_cast<int>(message.wParam);
                continue;
            }
            if (dialog.handle() != nullptr && IsDialogMessageW(dialog.handle(), &message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (dialog.handle() != nullptr) dialog.Update();
    }
    // The owner is enabled before the dialog goes, so Windows activates it and not another
    // program's window.
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    if (dialog.handle() != nullptr) DestroyWindow(dialog.handle());
    const std::exception_ptr failure = worker.Join();
    CloseHandle(ended);
    if (quit) PostQuitMessage(quitCode);
    if (failure) std::rethrow_exception(failure);
}

std::unique_ptr<forms::Thumbnailer> MakeThumbnailer() {
#ifdef RARAVOZ_HAVE_THUMBNAILS
    return forms::MakePageThumbnailer();
#else
    return nullptr;
#endif
}

}  // namespace raravoz::win32
