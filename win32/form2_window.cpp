// The options dialog over Win32.
#include "win32/form2_window.h"

#include "win32/accessible.h"
#include "win32/resource_ids.h"

namespace raravoz::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"RaravozForm2";
// Control ids: the first control of the model's table is 100, and so on. Windows' own IDOK
// and IDCANCEL, which Enter and Escape would send, are none of them.
constexpr int kFirstId = 100;

std::span<const forms::ControlRow> Frames() {
    return std::span<const forms::ControlRow>(forms::Form2Controls()).first(6);
}

}  // namespace

DWORD OptionsWindowStyle() {
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    if (forms::Form2Window().minimiseBox) style |= WS_MINIMIZEBOX;
    if (forms::Form2Window().maximiseBox) style |= WS_MAXIMIZEBOX;
    return style;
}

OptionsWindow::OptionsWindow(PageOptions& options, forms::Platform& platform)
    : options_(options), platform_(platform), model_(options, platform, *this) {}

OptionsWindow::~OptionsWindow() {
    if (hwnd_ != nullptr) {
        if (owner_ != nullptr) EnableWindow(owner_, TRUE);
        DestroyWindow(hwnd_);
    }
    for (HICON icon : {icon_, bigIcon_, smallIcon_}) {
        if (icon != nullptr) DestroyIcon(icon);
    }
}

bool OptionsWindow::Create(HWND owner) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    static const bool registered = [instance] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &OptionsWindow::Proc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_PROGRAM));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    if (!registered) return false;
    LoadCommonControls();

    owner_ = owner;
    hwnd_ =
        CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, Wide(model_.Window().caption).c_str(),
                        OptionsWindowStyle(), 0, 0, 0, 0, owner, nullptr, instance, this);
    if (hwnd_ == nullptr) return false;
    // Every control of the model's table, the "Thumbnails" box where the platform offers it.
    const auto rows = model_.Controls();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        controls_[i] = CreateControl(hwnd_, rows[i], kFirstId + static_cast<int>(i));
        if (controls_[i] == nullptr) return false;
        MakeAccessible(controls_[i], FactsFor(controls_[i], rows[i]));
    }
    // The order of the windows, top first: the text boxes, so that a check box reaching into
    // one (Background Picture's box runs a pixel into the picture's) never hides its border;
    // the other controls that take the keyboard in the model's focus order; labels; and the
    // frames under everything, so a frame that paints its inside never hides a control. Tab
    // follows the model's order itself (PreTranslate), not this one.
    HWND previous = HWND_TOP;
    const auto stack = [&previous](HWND window) {
        SetWindowPos(window, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = window;
    };
    for (forms::Control c : model_.TabOrder()) {
        if (forms::Row(c).kind == forms::ControlKind::TextBox) stack(control(c));
    }
    for (forms::Control c : model_.TabOrder()) {
        if (forms::Row(c).kind != forms::ControlKind::TextBox) stack(control(c));
    }
    for (std::size_t i = 0; i < Frames().size(); ++i)
        SetWindowPos(controls_[i], HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Place(static_cast<int>(GetDpiForWindow(hwnd_)), 0, 0);
    model_.Form_Load();
    return true;
}

void OptionsWindow::Place(int dpi, int left, int top) {
    dpi_ = dpi;
    const auto rows = model_.Controls();
    font_.Choose(rows, dpi);
    SizeClientArea(hwnd_, model_.Window(), dpi, left, top);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const forms::PixelRect place = ClientPlace(rows[i], Frames(), dpi);
        SetWindowPos(controls_[i], nullptr, place.left, place.top, place.width, place.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font_.handle()), FALSE);
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto loadIcon = [instance](HICON& icon, int size) {
        if (icon != nullptr) DestroyIcon(icon);
        icon = static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON, size, size, 0));
    };
    loadIcon(icon_, MulDiv(forms::kIconPixels, dpi, forms::kDefaultDpi));
    loadIcon(bigIcon_, GetSystemMetricsForDpi(SM_CXICON, static_cast<UINT>(dpi)));
    loadIcon(smallIcon_, GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(dpi)));
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void OptionsWindow::Show() {
    ShowWindow(hwnd_, SW_SHOW);
    if (focus_ != nullptr) SetFocus(focus_);
}

void OptionsWindow::RunModal(HWND owner) {
    if (!Create(owner)) return;
    if (owner != nullptr) EnableWindow(owner, FALSE);
    Show();
    MSG message;
    while (!closed_) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1) break;
        if (got == 0) {
            // The program is ending: the loop it runs in takes the request over.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (!PreTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

bool OptionsWindow::PreTranslate(MSG& message) {
    if (hwnd_ == nullptr || (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd))) return false;
    const bool key =
        message.message == WM_KEYDOWN || message.message == WM_KEYUP || message.message == WM_CHAR;
    if (key && (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE)) return true;
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0 &&
        GetKeyState(VK_MENU) >= 0) {
        // As the dialog manager moves it, but in the model's order: a text box that gets the
        // focus shows its whole text selected.
        HWND next = NextTabStop(GetFocus(), GetKeyState(VK_SHIFT) < 0);
        if (next != nullptr) {
            if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
                SendMessageW(next, EM_SETSEL, 0, -1);
            SetFocus(next);
        }
        return true;
    }
    return IsDialogMessageW(hwnd_, &message) != 0;
}

HWND OptionsWindow::NextTabStop(HWND from, bool backwards) const {
    const auto order = model_.TabOrder();
    const int count = static_cast<int>(order.size());
    int at = -1;
    for (int i = 0; i < count; ++i) {
        if (control(order[static_cast<std::size_t>(i)]) == from) at = i;
    }
    if (at < 0) at = backwards ? 0 : count - 1;  // from elsewhere: the first, or the last
    for (int step = 1; step <= count; ++step) {
        const int i = ((at + (backwards ? -step : step)) % count + count) % count;
        HWND candidate = control(order[static_cast<std::size_t>(i)]);
        if (IsWindowEnabled(candidate) &&
            (GetWindowLongPtrW(candidate, GWL_STYLE) & WS_VISIBLE) != 0)
            return candidate;
    }
    return nullptr;
}

void OptionsWindow::CentreOnScreen() {
    CentreOnMonitor(hwnd_, dpi_);
}

void OptionsWindow::SetText(forms::Control c, const std::string& text) {
    SetWindowTextW(control(c), Wide(text).c_str());
}

void OptionsWindow::SetTicked(forms::Control box, bool ticked) {
    SendMessageW(control(box), BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void OptionsWindow::SetEnabled(forms::Control c, bool enabled) {
    EnableWindow(control(c), enabled ? TRUE : FALSE);
}

void OptionsWindow::Focus(forms::Control c) {
    // As after a Tab: a text box shows its whole text selected.
    focus_ = control(c);
    if (forms::Row(c).kind == forms::ControlKind::TextBox) SendMessageW(focus_, EM_SETSEL, 0, -1);
    if (IsWindowVisible(hwnd_)) SetFocus(focus_);
}

void OptionsWindow::FocusAndSelectAll(forms::Control box) {
    focus_ = control(box);
    SetFocus(focus_);
    SendMessageW(focus_, EM_SETSEL, 0, -1);
}

void OptionsWindow::SetDescription(forms::Control c, const std::string& description) {
    AccessibleFacts* facts = FactsOf(control(c));
    if (facts == nullptr) return;
    facts->description = Wide(description);
    NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, control(c), OBJID_CLIENT, CHILDID_SELF);
}

void OptionsWindow::Command(int id, int code) {
    const int index = id - kFirstId;
    if (index < 0 || index >= forms::kControlCount) return;  // IDOK, IDCANCEL: nothing
    const auto c = static_cast<forms::Control>(index);
    switch (forms::Row(c).kind) {
        case forms::ControlKind::CheckBox:
            if (code == BN_CLICKED)
                model_.TickChanged(c, SendMessageW(control(c), BM_GETCHECK, 0, 0) == BST_CHECKED);
            break;
        case forms::ControlKind::TextBox:
            if (code == EN_CHANGE) model_.TextChanged(c, WindowText(control(c)));
            break;
        case forms::ControlKind::PushButton:
            if (code != BN_CLICKED) break;
            if (c == forms::Command2(forms::kBackColor)) {
                model_.Command2_Click(forms::kBackColor);
            } else if (c == forms::Command2(forms::kTextColor)) {
                model_.Command2_Click(forms::kTextColor);
            } else if (c == forms::Control::Command1) {
                model_.Command1_Click();
            }
            break;
        default:
            break;
    }
}

// Every close runs the commit; a refused one leaves the dialog open with the box focused.
void OptionsWindow::Close() {
    if (!model_.Form_QueryUnload()) return;
    closed_ = true;
    // The owner is enabled before the dialog goes, so Windows activates it and not another
    // program's window.
    if (owner_ != nullptr) EnableWindow(owner_, TRUE);
    DestroyWindow(hwnd_);
}

void OptionsWindow::DrawIcon(const DRAWITEMSTRUCT& item) {
    // The icon at its own size from the control's top-left corner.
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    const int size = MulDiv(forms::kIconPixels, dpi_, forms::kDefaultDpi);
    DrawIconEx(item.hDC, item.rcItem.left, item.rcItem.top, icon_, size, size, 0, nullptr,
               DI_NORMAL);
}

LRESULT CALLBACK OptionsWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ObjectWindowProc(window, message, wParam, lParam, &OptionsWindow::hwnd_,
                            &OptionsWindow::Handle);
}

LRESULT OptionsWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            Command(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_CLOSE:
            Close();
            return 0;
        case WM_ACTIVATE:
            // Like a dialog: the focus leaves with the activation and comes back to where it was.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus != nullptr && IsChild(hwnd_, focus)) focus_ = focus;
            } else if (focus_ != nullptr) {
                SetFocus(focus_);
            }
            return 0;
        case WM_DRAWITEM:
            DrawIcon(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            Place(LOWORD(wParam), suggested->left, suggested->top);
            return 0;
        }
        default:
            return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

}  // namespace raravoz::win32
