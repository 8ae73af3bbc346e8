// Text, places, the dialog font and child controls of the Win32 windows.
#include "win32/window_support.h"

#include <commctrl.h>

#include <algorithm>
#include <array>

#include "core/text_conversion.h"
#include "core/windows_paths.h"

namespace raravoz::win32 {

std::wstring Wide(std::string_view utf8) {
    return ShownWide(utf8);
}

std::string Utf8(std::wstring_view wide) {
    return Wtf8FromWide(wide);
}

std::wstring ExtendedPathOf(const std::wstring& path) {
    std::wstring full;
    if (FullPath(path, full) != 0) return path;
    std::wstring extended = ExtendedPath(full);
    // The core's form drops a root's separator, as names are joined to it; alone, "\\?\C:"
    // names the volume, not its root folder.
    if (extended.size() == 6 && extended[5] == L':') extended += L'\\';
    return extended;
}

forms::PixelRect ClientPlace(const forms::ControlRow& row,
                             std::span<const forms::ControlRow> frames, int dpi) {
    forms::TwipsRect place = row.place;
    // row.frame is either kOnWindow or an index into frames, so the caller must pass the same
    // frame list that the rows were numbered against. The offsets are added in twips, so the sum
    // is converted to pixels once and not as two separately rounded parts.
    if (row.frame != forms::kOnWindow) {
        const forms::TwipsRect& frame = frames[static_cast<std::size_t>(row.frame)].place;
        place.left += frame.left;
        place.top += frame.top;
    }
    return forms::RectFromTwips(place, dpi);
}

void SizeClientArea(HWND window, const forms::WindowLayout& layout, int dpi, int left, int top) {
    const forms::PixelSize client =
        forms::SizeFromTwips(layout.clientWidth, layout.clientHeight, dpi);
    RECT outer{0, 0, client.width, client.height};
    // Grows the client rectangle outwards, so left and top turn negative and the size must be
    // taken as a difference. With borders of 8 and a title of 31, a 400 by 300 client gives {-8,
    // -31, 408, 308}, an outer size of 416 by 339.
    AdjustWindowRectExForDpi(&outer, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)),
                             FALSE, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)),
                             static_cast<UINT>(dpi));
    int width = outer.right - outer.left;
    int height = outer.bottom - outer.top;
    RECT now;
    RECT frame;
    GetClientRect(window, &now);
    GetWindowRect(window, &frame);
    if (now.right == client.width && now.bottom == client.height && frame.left == left &&
        frame.top == top)
        return;
    // The first pass uses the computed size. If the client area then measures differently, the
    // shortfall is added for a second pass: 300 wanted and 296 measured makes the window 4 pixels
    // higher. After two moves the result stands, so a window that refuses the size cannot cause an
    // endless loop.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        GetClientRect(window, &now);
        if (now.right == client.width && now.bottom == client.height) return;
        width += client.width - now.right;
        height += client.height - now.bottom;
    }
}

RECT CentredFrame(const forms::WindowLayout& layout, DWORD style, DWORD exStyle, int dpi) {
    const forms::PixelSize client =
        forms::SizeFromTwips(layout.clientWidth, layout.clientHeight, dpi);
    RECT outer{0, 0, client.width, client.height};
    // No window exists yet, so the frame is worked out from the styles, which must be the ones the
    // window is then created with.
    AdjustWindowRectExForDpi(&outer, style, FALSE, exStyle, static_cast<UINT>(dpi));
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless cbSize is set beforehand.
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    // This is the whole monitor, taskbar area included, and not the work area. CentreOnMonitor
    // measures against the same rectangle, so that both arrive at the same place.
    const RECT& screen = monitor.rcMonitor;
    const forms::PixelSize size{outer.right - outer.left, outer.bottom - outer.top};
    const forms::PixelPoint place = forms::CentredPlace(
        {screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top}, size,
        dpi);
    return RECT{place.x, place.y, place.x + size.width, place.y + size.height};
}

void CentreOnMonitor(HWND window, int dpi) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // A window that lies on no monitor is centred on the primary one.
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& screen = monitor.rcMonitor;
    RECT outer{};
    GetWindowRect(window, &outer);
    const forms::PixelPoint place = forms::CentredPlace(
        {screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top},
        {outer.right - outer.left, outer.bottom - outer.top}, dpi);
    if (place.x == outer.left && place.y == outer.top) return;
    // SWP_NOSIZE makes the two zeros for width and height ignored.
    SetWindowPos(window, nullptr, place.x, place.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MoveControl(HWND control, const forms::PixelRect& place) {
    RECT now{};
    GetWindowRect(control, &now);
    // GetWindowRect answers in screen coordinates while place is relative to the parent's client
    // area. The rectangle is mapped as two points, its top left and bottom right corners, before
    // the comparison.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&now), 2);
    if (now.left == place.left && now.top == place.top && now.right - now.left == place.width &&
        now.bottom - now.top == place.height)
        return;
    SetWindowPos(control, nullptr, place.left, place.top, place.width, place.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

bool LoadCommonControls() {
    // Tried once; later calls return the first outcome, a failure included.
    static const bool loaded = [] {
        const auto init = SystemFunction<BOOL WINAPI(const INITCOMMONCONTROLSEX*)>(
            L"comctl32.dll", "InitCommonControlsEx");
        const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                            ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
        return init != nullptr && init(&controls) != FALSE;
    }();
    return loaded;
}

std::string WindowText(HWND window) {
    // The length leaves out the closing null, hence the extra character. It can also be larger
    // than the real text, so the string is then cut to the count GetWindowTextW copied, which is 0
    // for an empty text or a failure.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Utf8(text);
}

namespace {

// Faces best first, each tried from its usual size down to the smallest size still easy to
// read, in pixels at 96 DPI.
struct FaceChoice {
    const wchar_t* face;
    int largest;
    int smallest;
};
constexpr std::array<FaceChoice, 4> kFaces{{
    {L"Segoe UI", 12, 10},
    {L"Tahoma", 11, 9},
    {L"Microsoft Sans Serif", 11, 9},
    {L"DejaVu Sans Condensed", 11, 9},
}};

// Called only when the enumeration finds a match; returning 0 ends it there, since one match is
// enough.
int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool FaceInstalled(HDC dc, const wchar_t* face) {
    LOGFONTW wanted{};
    // DEFAULT_CHARSET matches the face whatever character sets it supports.
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    EnumFontFamiliesExW(dc, &wanted, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

HFONT MakeFont(const wchar_t* face, int pixels) {
    LOGFONTW font{};
    // A negative height asks for the height of the characters themselves; a positive one would
    // include the internal leading and give smaller letters.
    font.lfHeight = -pixels;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

int Scaled(int pixels, int dpi) {
    // MulDiv rounds to the nearest pixel: 11 pixels at 120 DPI are 13.75 and become 14.
    return MulDiv(pixels, dpi, forms::kDefaultDpi);
}

}  // namespace

// Measures with whatever font is selected into dc, so the caller must select the candidate first.
// Rows without a caption, text boxes and pictures put no limit on the font.
bool CaptionFits(HDC dc, const forms::ControlRow& row, int dpi) {
    if (row.design.empty() || row.kind == forms::ControlKind::TextBox ||
        row.kind == forms::ControlKind::Picture)
        return true;
    const forms::PixelRect box = forms::RectFromTwips(row.place, dpi);
    const std::wstring text = Wide(row.design);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    switch (row.kind) {
        case forms::ControlKind::Label: {
            // Labels wrap within their box; the wrapped text must fit its height and no word
            // may be wider than the box.
            RECT rect{0, 0, box.width, 0};
            // DT_CALCRECT draws nothing. It sets the bottom to the height of the wrapped lines and
            // widens the right edge when a single word is too long, which is what the test on
            // rect.right detects.
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
                      DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            return rect.right <= box.width && rect.bottom <= box.height;
        }
        case forms::ControlKind::CheckBox: {
            // The box, then a gap of the text's own, then the caption on one line.
            const int mark = GetSystemMetricsForDpi(SM_CXMENUCHECK, static_cast<UINT>(dpi));
            const int gap = Scaled(4, dpi);
            // With a mark of 15 pixels and a gap of 4, a caption 100 pixels wide needs a box of at
            // least 119.
            return mark + gap + extent.cx <= box.width && extent.cy <= box.height;
        }
        case forms::ControlKind::PushButton:
            return extent.cx + Scaled(2, dpi) <= box.width && extent.cy <= box.height;
        case forms::ControlKind::Frame:
            // The caption is indented and gapped on both sides, past the frame's corner.
            return extent.cx + Scaled(16, dpi) <= box.width;
        default:
            return true;
    }
}

DialogFont::~DialogFont() {
    if (font_ != nullptr) DeleteObject(font_);
}

void DialogFont::Choose(std::span<const forms::ControlRow> rows, int dpi) {
    HDC dc = GetDC(nullptr);
    HFONT chosen = nullptr;
    const wchar_t* lastFace = nullptr;
    int lastPixels = 0;
    for (const FaceChoice& choice : kFaces) {
        // A face that is not installed must be skipped: Windows would quietly substitute another
        // font, and the wrong one would be measured.
        if (!FaceInstalled(dc, choice.face)) continue;
        lastFace = choice.face;
        // Sizes are tried downwards within a face before the next face gets a turn: Segoe UI at
        // 12, 11 and 10, then Tahoma at 11, 10 and 9. The sizes are scaled to the DPI only when
        // the font is made.
        for (int size = choice.largest; size >= choice.smallest && chosen == nullptr; --size) {
            const int pixels = Scaled(size, dpi);
            HFONT font = MakeFont(choice.face, pixels);
            HGDIOBJ old = SelectObject(dc, font);
            const bool fits = std::all_of(rows.begin(), rows.end(), [&](const auto& row) {
                return CaptionFits(dc, row, dpi);
            });
            // The old font goes back before anything else, because a font still selected into a
            // device context must not be deleted.
            SelectObject(dc, old);
            lastPixels = pixels;
            if (fits) {
                chosen = font;
                face_ = choice.face;
                pixels_ = pixels;
            } else {
                DeleteObject(font);
            }
        }
        if (chosen != nullptr) break;
    }
    ReleaseDC(nullptr, dc);
    if (chosen == nullptr) {
        // Nothing fits: the smallest size of the last face there was, or the system's choice.
        face_ = lastFace != nullptr ? lastFace : L"MS Shell Dlg 2";
        pixels_ = lastFace != nullptr ? lastPixels : Scaled(kFaces.back().smallest, dpi);
        chosen = MakeFont(face_.c_str(), pixels_);
    }
    // Choosing again, as for another DPI, deletes the former font, so handles taken from handle()
    // earlier are no longer valid and the controls must be given the new one.
    if (font_ != nullptr) DeleteObject(font_);
    font_ = chosen;
}

HWND CreateControl(HWND parent, const forms::ControlRow& row, int id) {
    // Frames, check boxes and push buttons are all of the BUTTON class and differ only in style;
    // the other kinds replace it below.
    const wchar_t* windowClass = L"BUTTON";
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
    switch (row.kind) {
        case forms::ControlKind::Frame:
            style |= BS_GROUPBOX;
            break;
        case forms::ControlKind::CheckBox:
            style |= BS_AUTOCHECKBOX | WS_TABSTOP;
            break;
        case forms::ControlKind::PushButton:
            // Never a default button: Enter presses nothing.
            style |= BS_PUSHBUTTON | WS_TABSTOP;
            break;
        case forms::ControlKind::TextBox:
            windowClass = L"EDIT";
            style |= ES_AUTOHSCROLL | ES_LEFT | WS_TABSTOP;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case forms::ControlKind::Label:
            windowClass = L"STATIC";
            // Wrapped within the box, no "&" shortcut, and taking pointer moves itself.
            style |= (row.centred ? SS_CENTER : SS_LEFT) | SS_NOPREFIX | SS_NOTIFY;
            break;
        case forms::ControlKind::Picture:
            windowClass = L"STATIC";
            style |= SS_OWNERDRAW;
            break;
    }
    // The control is made with no size at 0, 0 and still has to be placed, for instance with
    // MoveControl. For a child window the menu argument carries the control's id.
    HWND control = CreateWindowExW(exStyle, windowClass, Wide(row.design).c_str(), style, 0, 0, 0,
                                   0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) return nullptr;
    // The tick is a state and not a style, so it can only be set once the control exists.
    if (row.kind == forms::ControlKind::CheckBox)
        SendMessageW(control, BM_SETCHECK, row.ticked ? BST_CHECKED : BST_UNCHECKED, 0);
    EnableWindow(control, row.enabled ? TRUE : FALSE);
    return control;
}

}  // namespace raravoz::win32
