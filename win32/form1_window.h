// The main window over Win32: a view of the model's Form1. It draws the banner, places the
// version label and the two picture buttons from the model's table at the monitor's DPI, and
// hands the pointer's moves and clicks to the model.
#pragma once

#include <windows.h>

#include <array>
#include <functional>

#include "core/page_options.h"
#include "forms/form1.h"
#include "win32/art.h"
#include "win32/window_support.h"

namespace raravoz::win32 {

class MainWindow final : public forms::Form1View {
  public:
    // Shows the options dialog modally over the owner; the default makes an OptionsWindow.
    using OptionsShower = std::function<void(HWND owner, PageOptions&, forms::Platform&)>;

    MainWindow(PageOptions& options, forms::Platform& platform);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow() override;

    // Makes the window, hidden, and runs Form_Load (defaults, then centring); false when
    // Windows cannot make it.
    bool Create();
    HWND handle() const { return hwnd_; }
    HWND control(forms::MainControl control) const {
        return controls_[static_cast<std::size_t>(control)];
    }
    int dpi() const { return dpi_; }
    const DialogFont& font() const { return font_; }
    const Art& art() const { return art_; }
    forms::Form1& model() { return model_; }

    // forms::Form1View
    forms::WindowHandle hWnd() override { return hwnd_; }
    void CentreOnScreen() override;
    void SetPicture(int Index, forms::Picture picture) override;
    void Refresh() override;
    void ShowOptions() override;

  private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    // Sizes the window and places its controls at the DPI, the outer frame's corner at left, top.
    void Place(int dpi, int left, int top);
    void Paint();

    PageOptions& options_;
    forms::Platform& platform_;
    forms::Form1 model_;
    HWND hwnd_ = nullptr;
    std::array<HWND, forms::kMainControlCount> controls_{};
    std::array<forms::Picture, 2> shown_{forms::Picture::BeginNormal,
                                         forms::Picture::OptionsNormal};
    int dpi_ = forms::kDefaultDpi;
    Art art_;
    DialogFont font_;
    HICON bigIcon_ = nullptr;  // the icons of a DPI other than the class's, or null
    HICON smallIcon_ = nullptr;
};

// The styles of the main window: a fixed border, minimise and close boxes as the model says.
DWORD MainWindowStyle();

}  // namespace raravoz::win32
