// What both Win32 windows share: UTF-8 and wide text, places from the model's twips at a DPI,
// the dialog font that fits every caption, and child controls made from the model's rows.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <string_view>

#include "forms/controls.h"
#include "forms/twips.h"

namespace raravoz::win32 {

// Text to show as UTF-16 (bytes that are neither UTF-8 nor WTF-8 become U+FFFD), and UTF-16
// as WTF-8: core/text_conversion.h's rules.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// An absolute path in the "\\?\" form, so calls on it know no length limit; a drive's root
// keeps its separator, so that the path names the root folder.
std::wstring ExtendedPathOf(const std::wstring& path);

// The control's place in its window's client area in pixels at the DPI: a control in a frame
// sits at the frame's place plus its own.
forms::PixelRect ClientPlace(const forms::ControlRow& row,
                             std::span<const forms::ControlRow> frames, int dpi);

// Gives the window the client area of the layout at the DPI, its outer frame's corner at left,
// top. The frame is measured after the move, since Windows may draw a title bar of another
// height than the DPI's metrics say (Wine keeps the system DPI's). A window that has them
// already is not moved.
void SizeClientArea(HWND window, const forms::WindowLayout& layout, int dpi, int left, int top);

// The outer frame a window of the layout and styles has at the DPI, centred on the primary
// monitor with the model's rule: where to make a window that CentreOnMonitor leaves in place.
RECT CentredFrame(const forms::WindowLayout& layout, DWORD style, DWORD exStyle, int dpi);

// Centres the window's outer frame on its monitor with the model's rule.
void CentreOnMonitor(HWND window, int dpi);

// Moves a child window to its place in its parent's client area, unless it is there already
// (each move costs Wine a round of messages and X requests).
void MoveControl(HWND control, const forms::PixelRect& place);

// The common controls of version 6, which the manifest names, loaded for the rest of the
// program: the first window holding system controls calls this. Loading them costs the start
// some milliseconds, which the main window, holding none, spares it. False when they are missing
// (the controls then are the system's plain ones).
bool LoadCommonControls();

// A function of a DLL loaded for the rest of the program (of the system folder, or the
// side-by-side version the manifest names; never one of a folder beside the program or the
// current one); null when either is missing.
template <class Function>
Function* SystemFunction(const wchar_t* library, const char* name) {
    HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return nullptr;
    // Through void (*)(), the one function pointer type that converts to any other unwarned.
    return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The text of a window as UTF-8.
std::string WindowText(HWND window);

// One font for every control of a window, chosen at a DPI: the first installed face and size
// of a list of candidates in which every caption of the rows fits its control (one line for a
// control one line high; labels may wrap within their box). A font that fits none of them is
// the smallest of the last installed face.
class DialogFont {
  public:
    DialogFont() = default;
    DialogFont(const DialogFont&) = delete;
    DialogFont& operator=(const DialogFont&) = delete;
    ~DialogFont();

    void Choose(std::span<const forms::ControlRow> rows, int dpi);
    HFONT handle() const { return font_; }
    // The face and height in pixels chosen.
    const std::wstring& face() const { return face_; }
    int pixels() const { return pixels_; }

  private:
    HFONT font_ = nullptr;
    std::wstring face_;
    int pixels_ = 0;
};

// Whether the caption of a control fits its box with the font at the DPI (the check box's box
// and gap, a button's edges and a frame's indent included).
bool CaptionFits(HDC dc, const forms::ControlRow& row, int dpi);

// Creates the child control for a row: frame, check box, text box, label, push button, or
// an owner-drawn picture, with the id given, at its design text, tick and enabling.
HWND CreateControl(HWND parent, const forms::ControlRow& row, int id);

// The window procedure of a window that is an object: CreateWindowExW's last argument is the
// object, kept in the window's user data from WM_NCCREATE to WM_NCDESTROY and told its window
// in its member hwnd; every message in between goes to its member handle.
template <typename Object>
LRESULT ObjectWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                         HWND Object::*hwnd, LRESULT (Object::*handle)(UINT, WPARAM, LPARAM)) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Object*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->*hwnd = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Object*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->*hwnd = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return (self->*handle)(message, wParam, lParam);
}

}  // namespace raravoz::win32
