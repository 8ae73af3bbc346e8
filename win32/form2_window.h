// The options dialog over Win32: a view of the model's Form2. Its controls are made from the
// model's table and placed at the monitor's DPI in one font that fits every caption; the
// user's ticks, texts and clicks go to the model, whose requests change the controls. Closing
// it (close box, window menu, Alt+F4) runs the commit, which may refuse; Enter and Escape do
// nothing.
#pragma once

#include <windows.h>

#include <array>

#include "core/page_options.h"
#include "forms/form2.h"
#include "win32/window_support.h"

namespace raravoz::win32 {

class OptionsWindow final : public forms::Form2View {
  public:
    OptionsWindow(PageOptions& options, forms::Platform& platform);
    OptionsWindow(const OptionsWindow&) = delete;
    OptionsWindow& operator=(const OptionsWindow&) = delete;
    ~OptionsWindow() override;

    // Makes the dialog, hidden, owned by the owner, and runs Form_Load (centring, the options
    // into the controls, the first focus); false when Windows cannot make it.
    bool Create(HWND owner);
    // Shows it and gives the focus that Form_Load chose.
    void Show();
    // Create and Show, then takes messages with the owner disabled until the dialog closes.
    void RunModal(HWND owner);
    // One message as the modal loop takes it: Enter and Escape for the dialog are dropped, Tab
    // and Shift+Tab move the focus in the model's order, the arrows as the dialog manager
    // moves it; true when it was taken so.
    bool PreTranslate(MSG& message);
    // The control Tab (or Shift+Tab, backwards) moves the focus to from a control: the next of
    // the model's focus order that is enabled and shown, round from the end to the start.
    HWND NextTabStop(HWND from, bool backwards) const;

    // The window, until it closes.
    HWND handle() const { return hwnd_; }
    bool closed() const { return closed_; }
    HWND control(forms::Control control) const {
        return controls_[static_cast<std::size_t>(control)];
    }
    // The control that has the focus while the dialog is active, and gets it back when the
    // dialog is activated again.
    HWND focusControl() const { return focus_; }
    int dpi() const { return dpi_; }
    const DialogFont& font() const { return font_; }
    forms::Form2& model() { return model_; }

    // forms::Form2View
    forms::WindowHandle hWnd() override { return hwnd_; }
    void CentreOnScreen() override;
    void SetText(forms::Control control, const std::string& text) override;
    void SetTicked(forms::Control box, bool ticked) override;
    void SetEnabled(forms::Control control, bool enabled) override;
    void Focus(forms::Control control) override;
    void FocusAndSelectAll(forms::Control box) override;
    void SetDescription(forms::Control control, const std::string& description) override;

  private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Place(int dpi, int left, int top);
    void Command(int id, int code);
    void Close();
    void DrawIcon(const DRAWITEMSTRUCT& item);

    PageOptions& options_;
    forms::Platform& platform_;
    forms::Form2 model_;
    HWND hwnd_ = nullptr;
    HWND owner_ = nullptr;
    std::array<HWND, forms::kControlCount> controls_{};
    HWND focus_ = nullptr;  // the control that has, or gets, the focus when the dialog is active
    bool closed_ = false;
    int dpi_ = forms::kDefaultDpi;
    DialogFont font_;
    HICON icon_ = nullptr;  // the About frame's icon at its size for the DPI
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
};

// The styles of the dialog: a fixed border with the window menu and close box only.
DWORD OptionsWindowStyle();

}  // namespace raravoz::win32
