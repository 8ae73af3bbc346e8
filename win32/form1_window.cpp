// The main window over Win32.
#include "win32/form1_window.h"

#include <windowsx.h>

#include "win32/form2_window.h"
#include "win32/resource_ids.h"

namespace raravoz::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"RaravozForm1";
constexpr wchar_t kButtonClass[] = L"RaravozPictureButton";

// A picture button's state, kept in the button's window data.
struct ButtonData {
    MainWindow* window = nullptr;
    int index = 0;
    bool pressed = false;
};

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
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &MainWindow::Proc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_PROGRAM));
        windowClass.lpszClassName = kWindowClass;
        WNDCLASSEXW buttonClass{};
        buttonClass.cbSize = sizeof buttonClass;
        buttonClass.lpfnWndProc = &MainWindow::ButtonProc;
        buttonClass.hInstance = instance;
        buttonClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        buttonClass.lpszClassName = kButtonClass;
        return RegisterClassExW(&windowClass) != 0 && RegisterClassExW(&buttonClass) != 0;
    }();
    if (!registered) return false;

    const forms::WindowSpec& spec = forms::Form1Window();
    hwnd_ = CreateWindowExW(0, kWindowClass, Wide(spec.caption).c_str(), MainWindowStyle(), 0, 0, 0,
                            0, nullptr, nullptr, instance, this);
    if (hwnd_ == nullptr) return false;

    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const forms::ControlSpec& control = forms::Form1Controls()[i];
        if (control.kind == forms::ControlKind::Picture) {
            auto* data = new ButtonData{this, static_cast<int>(i) - 1};
            controls_[i] = CreateWindowExW(
                0, kButtonClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd_,
                reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i)), instance, data);
        } else {
            controls_[i] = CreateControl(hwnd_, control, static_cast<int>(100 + i));
        }
        if (controls_[i] == nullptr) return false;
    }
    Place(static_cast<int>(GetDpiForWindow(hwnd_)), 0, 0);
    model_.Form_Load();
    return true;
}

void MainWindow::Place(int dpi, int left, int top) {
    dpi_ = dpi;
    art_.Load(dpi);
    font_.Choose(forms::Form1Controls(), dpi);
    SizeClientArea(hwnd_, forms::Form1Window(), dpi, left, top);
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const forms::PixelRect place = forms::RectFromTwips(forms::Form1Controls()[i].place, dpi);
        SetWindowPos(controls_[i], nullptr, place.left, place.top, place.width, place.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font_.handle()), FALSE);
    }

    HINSTANCE instance = GetModuleHandleW(nullptr);
    for (HICON* icon : {&bigIcon_, &smallIcon_}) {
        if (*icon != nullptr) DestroyIcon(*icon);
        const int size = GetSystemMetricsForDpi(icon == &bigIcon_ ? SM_CXICON : SM_CXSMICON,
                                                static_cast<UINT>(dpi));
        *icon = static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON, size, size, 0));
    }
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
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
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->Handle(message, wParam, lParam);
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
        case WM_CTLCOLORSTATIC: {
            // The version label: red text straight on the banner.
            HDC dc = reinterpret_cast<HDC>(wParam);
            const unsigned rgb = forms::kVersionLabelColour;
            SetTextColor(dc, RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
            SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        }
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
