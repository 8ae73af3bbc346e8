// The main window over Win32.
#include "win32/form1_window.h"

#include <windowsx.h>

#include <utility>

#include "win32/accessible.h"
#include "win32/form2_window.h"
#include "win32/resource_ids.h"

namespace raravoz::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"RaravozForm1";
constexpr wchar_t kButtonClass[] = L"RaravozPictureButton";
constexpr wchar_t kLabelClass[] = L"RaravozVersionLabel";

// A picture button's state, kept in the button's window data.
struct ButtonData {
    MainWindow* window = nullptr;
    int index = 0;
    bool pressed = false;
};

// The DPI of the window class's icons: the system's when the class was registered.
UINT classIconDpi = forms::kDefaultDpi;

HICON LoadProgramIcon(int size) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_PROGRAM),
                                         IMAGE_ICON, size, size, 0));
}

// The version label: its text, centred and wrapped within its box in the window's font, in
// the label's colour straight on the banner, as a static control with SS_CENTER | SS_NOPREFIX
// draws it. A window of the program's own rather than a static control, so that the main window
// needs none of the common controls and its start does not load them; like SS_NOTIFY, pointer
// moves over it stay with it.
LRESULT CALLBACK LabelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETFONT:
            SetWindowLongPtrW(label, 0, static_cast<LONG_PTR>(wParam));
            if (LOWORD(lParam) != 0) InvalidateRect(label, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return GetWindowLongPtrW(label, 0);
        case WM_SETTEXT: {
            const LRESULT done = DefWindowProcW(label, message, wParam, lParam);
            InvalidateRect(label, nullptr, TRUE);
            return done;
        }
        case WM_NCHITTEST:
            return HTCLIENT;  // as SS_NOTIFY answers
        case WM_ERASEBKGND:
            return 1;  // transparent: what lies under the label stays
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(label, &paint);
            RECT client;
            GetClientRect(label, &client);
            std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(label)) + 1, L'\0');
            const int length = GetWindowTextW(label, text.data(), static_cast<int>(text.size()));
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(GetWindowLongPtrW(label, 0)));
            const unsigned rgb = forms::kVersionLabelColour;
            SetTextColor(dc, RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
            SetBkMode(dc, TRANSPARENT);
            DrawTextW(dc, text.c_str(), length, &client,
                      DT_CENTER | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX);
            SelectObject(dc, old);
            EndPaint(label, &paint);
            return 0;
        }
        default:
            return DefWindowProcW(label, message, wParam, lParam);
    }
}

}  // namespace

DWORD MainWindowStyle() {
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    if (forms::Form1Window().minimiseBox) style |= WS_MINIMIZEBOX;
    if (forms::Form1Window().maximiseBox) style |= WS_MAXIMIZEBOX;
    return style;
}

MainWindow::MainWindow(PageOptions& options, forms::Platform& platform)
    : options_(options), platform_(platform), model_(options, platform, *this) {}

MainWindow::~MainWindow() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    if (bigIcon_ != nullptr) DestroyIcon(bigIcon_);
    if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
}

bool MainWindow::Create() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    static const bool registered = [instance] {
        // The class's icons are the program icon at the system DPI's sizes; a window at another
        // DPI sets its own.
        classIconDpi = GetDpiForSystem();
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &MainWindow::Proc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hIcon = LoadProgramIcon(GetSystemMetricsForDpi(SM_CXICON, classIconDpi));
        windowClass.hIconSm = LoadProgramIcon(GetSystemMetricsForDpi(SM_CXSMICON, classIconDpi));
        windowClass.lpszClassName = kWindowClass;
        WNDCLASSEXW buttonClass{};
        buttonClass.cbSize = sizeof buttonClass;
        buttonClass.lpfnWndProc = &MainWindow::ButtonProc;
        buttonClass.hInstance = instance;
        buttonClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        buttonClass.lpszClassName = kButtonClass;
        WNDCLASSEXW labelClass{};
        labelClass.cbSize = sizeof labelClass;
        labelClass.lpfnWndProc = LabelProc;
        labelClass.cbWndExtra = sizeof(LONG_PTR);  // the font
        labelClass.hInstance = instance;
        labelClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        labelClass.lpszClassName = kLabelClass;
        return RegisterClassExW(&windowClass) != 0 && RegisterClassExW(&buttonClass) != 0 &&
               RegisterClassExW(&labelClass) != 0;
    }();
    if (!registered) return false;

    // Made at once at its size and centred, as at the system's DPI: at that DPI (the usual
    // case) neither the placing nor Form_Load's centring has anything left to move, and each
    // move of a window costs Wine a round of messages and X requests.
    const forms::WindowLayout& layout = forms::Form1Window();
    const RECT frame =
        CentredFrame(layout, MainWindowStyle(), 0, static_cast<int>(GetDpiForSystem()));
    hwnd_ = CreateWindowExW(0, kWindowClass, Wide(layout.caption).c_str(), MainWindowStyle(),
                            frame.left, frame.top, frame.right - frame.left,
                            frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (hwnd_ == nullptr) return false;

    const int dpi = static_cast<int>(GetDpiForWindow(hwnd_));
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const forms::ControlRow& control = forms::Form1Controls()[i];
        const forms::PixelRect place = forms::RectFromTwips(control.place, dpi);
        const auto id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i));
        if (control.kind == forms::ControlKind::Picture) {
            auto* data = new ButtonData{this, static_cast<int>(i) - 1};
            controls_[i] =
                CreateWindowExW(0, kButtonClass, L"", WS_CHILD | WS_VISIBLE, place.left, place.top,
                                place.width, place.height, hwnd_, id, instance, data);
        } else {
            controls_[i] =
                CreateWindowExW(0, kLabelClass, Wide(control.design).c_str(),
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, place.left, place.top,
                                place.width, place.height, hwnd_, id, instance, nullptr);
        }
        if (controls_[i] == nullptr) return false;
        AccessibleFacts facts = FactsFor(controls_[i], control);
        if (control.kind == forms::ControlKind::Picture) {
            // A push button to assistive technology, pressed as a click is, never focused.
            facts = PushButtonFacts(controls_[i]);
            facts.name = Wide(forms::AccessibleName(control));
            facts.focusable = false;
        }
        MakeAccessible(controls_[i], std::move(facts));
    }
    RECT outer{};
    GetWindowRect(hwnd_, &outer);
    Place(dpi, outer.left, outer.top);
    model_.Form_Load();
    return true;
}

void MainWindow::Place(int dpi, int left, int top) {
    dpi_ = dpi;
    art_.Load(dpi);
    font_.Choose(forms::Form1Controls(), dpi);
    SizeClientArea(hwnd_, forms::Form1Window(), dpi, left, top);
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        MoveControl(controls_[i], forms::RectFromTwips(forms::Form1Controls()[i].place, dpi));
        SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font_.handle()), FALSE);
    }

    // The class's icons serve at their own DPI; at another the window has icons of its sizes,
    // and back at the class's DPI null icons give the class's back.
    HICON big = nullptr;
    HICON small = nullptr;
    if (dpi != static_cast<int>(classIconDpi)) {
        big = LoadProgramIcon(GetSystemMetricsForDpi(SM_CXICON, static_cast<UINT>(dpi)));
        small = LoadProgramIcon(GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(dpi)));
    }
    if (big != nullptr || bigIcon_ != nullptr) {
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }
    for (HICON old : {bigIcon_, smallIcon_}) {
        if (old != nullptr) DestroyIcon(old);
    }
    bigIcon_ = big;
    smallIcon_ = small;
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void MainWindow::CentreOnScreen() {
    CentreOnMonitor(hwnd_, dpi_);
}

void MainWindow::SetPicture(int Index, forms::Picture picture) {
    auto& shown = shown_.at(static_cast<std::size_t>(Index));
    if (shown == picture) return;
    shown = picture;
    // Painted in the ordinary course, not at once.
    InvalidateRect(control(Index == forms::kBegin ? forms::MainControl::Command1_0
                                                  : forms::MainControl::Command1_1),
                   nullptr, FALSE);
}

void MainWindow::Refresh() {
    RedrawWindow(hwnd_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void MainWindow::ShowOptions() {
    OptionsWindow dialog(options_, platform_);
    dialog.RunModal(hwnd_);
}

void MainWindow::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd_, &paint);
    // The banner unscaled from the client area's top-left corner, overhanging it.
    const forms::PixelSize banner =
        forms::SizeFromTwips(forms::kBannerPixels.width * forms::kTwipsPerPixel,
                             forms::kBannerPixels.height * forms::kTwipsPerPixel, dpi_);
    DrawBitmap(dc, art_.banner(), RECT{0, 0, banner.width, banner.height});
    EndPaint(hwnd_, &paint);
}

LRESULT CALLBACK MainWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ObjectWindowProc(window, message, wParam, lParam, &MainWindow::hwnd_,
                            &MainWindow::Handle);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // the banner covers the whole client area
        case WM_PAINT:
            Paint();
            return 0;
        case WM_MOUSEMOVE:
            model_.Form_MouseMove();
            return 0;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            Place(LOWORD(wParam), suggested->left, suggested->top);
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

// The picture buttons: no border, no focus, no keys; a move over one and a click on one (a
// left press and release both on it, or BM_CLICK) go to the model with its index.
LRESULT CALLBACK MainWindow::ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* data = reinterpret_cast<ButtonData*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (data == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_NCDESTROY:
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            delete data;
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT client;
            GetClientRect(window, &client);
            DrawBitmap(dc, data->window->art_.picture(data->window->shown_[data->index]), client);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_MOUSEMOVE:
            data->window->model_.Command1_MouseMove(data->index);
            return 0;
        case WM_LBUTTONDOWN:
            data->pressed = true;
            SetCapture(window);
            return 0;
        case WM_LBUTTONUP: {
            const bool pressed = data->pressed;
            data->pressed = false;
            if (GetCapture() == window) ReleaseCapture();
            RECT client;
            GetClientRect(window, &client);
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (pressed && PtInRect(&client, at)) data->window->model_.Command1_Click(data->index);
            return 0;
        }
        case WM_CAPTURECHANGED:
            data->pressed = false;
            return 0;
        case BM_CLICK:
            data->window->model_.Command1_Click(data->index);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace raravoz::win32
