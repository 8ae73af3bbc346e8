// The Win32 windows under Wine, driven by messages as a user's clicks and typing would drive
// them, with the platform parts replaced by fakes: where each control sits at 96 and 192 DPI,
// the window styles, hover and BEGIN, the enabling rules, the commit and its refusals, the
// choosers' outcomes, Enter and Escape, the pictures and the program's resources; and, with the
// program's own thumbnailer, BEGIN's page against raravoz-index.exe's and Cancel.
#include <windows.h>

#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/page_options.h"
#include "core/path_text.h"
#include "forms/fakes.h"
#include "forms/form1.h"
#include "forms/form2.h"
#include "forms/progress_text.h"
#include "support/gate.h"
#include "support/temp_dir.h"
#include "win32/art.h"
#include "win32/background_work.h"
#include "win32/form1_window.h"
#include "win32/form2_window.h"
#include "win32/platform.h"
#include "win32/window_support.h"

namespace raravoz::win32 {
namespace {

using forms::Control;
using forms::testing::FakeDlg1;
using forms::testing::FakePlatform;
using raravoz::testing::TempDir;

// Handles every message waiting, and drops a quit request an earlier window left.
void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// A control's place in its window's client area, read back from Windows.
forms::PixelRect PlaceInClient(HWND window, HWND control) {
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

forms::PixelSize ClientSize(HWND window) {
    RECT rect;
    GetClientRect(window, &rect);
    return {rect.right, rect.bottom};
}

// Moves the window to a monitor of another DPI, as Windows tells a Per-Monitor v2 program.
void ChangeDpi(HWND window, int dpi) {
    RECT suggested;
    GetWindowRect(window, &suggested);
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

void SetText(HWND control, const char* text) {
    SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

class Win32Windows : public ::testing::Test {
  protected:
    void SetUp() override {
        // A class of its own: a system control would load the common controls.
        static const ATOM probeClass = [] {
            WNDCLASSW probe{};
            probe.lpfnWndProc = DefWindowProcW;
            probe.hInstance = GetModuleHandleW(nullptr);
            probe.lpszClassName = L"RaravozTestProbe";
            return RegisterClassW(&probe);
        }();
        HWND probe = CreateWindowExW(0, MAKEINTATOM(probeClass), L"", WS_POPUP, 0, 0, 1, 1, nullptr,
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(probe, nullptr) << "Wine cannot make windows here: it needs an X display "
                                     "(scripts/test-windows runs the tests under xvfb-run)";
        DestroyWindow(probe);
        Pump();
    }

    PageOptions options;
    FakePlatform fakes;
};

class OptionsDialog : public Win32Windows {
  protected:
    void SetUp() override {
        Win32Windows::SetUp();
        ASSERT_TRUE(dialog.Create(nullptr));
        dialog.Show();
        Pump();
    }
    HWND at(Control c) const { return dialog.control(c); }
    void Click(Control c) {
        SendMessageW(at(c), BM_CLICK, 0, 0);
        Pump();
    }
    bool Ticked(Control c) const { return SendMessageW(at(c), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    bool Enabled(Control c) const { return IsWindowEnabled(at(c)) != FALSE; }
    std::string Text(Control c) const { return WindowText(at(c)); }
    void Close() {
        SendMessageW(dialog.handle(), WM_CLOSE, 0, 0);
        Pump();
    }
    // Tab goes from each control to the next, round from the last to the first; Shift+Tab back.
    void ExpectTabCycle(const std::vector<Control>& expected) const {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Control from = expected[i];
            const Control next = expected[(i + 1) % expected.size()];
            EXPECT_EQ(dialog.NextTabStop(at(from), false), at(next))
                << "after " << forms::Row(from).name;
            EXPECT_EQ(dialog.NextTabStop(at(next), true), at(from))
                << "before " << forms::Row(next).name;
        }
    }

    OptionsWindow dialog{options, fakes.platform};
};

// --- placement -----------------------------------------------------------------------------

class Placement : public Win32Windows, public ::testing::WithParamInterface<int> {};

TEST_P(Placement, MainWindowControlsWhereTheTableSays) {
    const int dpi = GetParam();
    MainWindow window(options, fakes.platform);
    ASSERT_TRUE(window.Create());
    if (dpi != window.dpi()) ChangeDpi(window.handle(), dpi);
    ASSERT_EQ(window.dpi(), dpi);

    const forms::WindowLayout& layout = forms::Form1Window();
    EXPECT_EQ(ClientSize(window.handle()),
              forms::SizeFromTwips(layout.clientWidth, layout.clientHeight, dpi));
    for (std::size_t i = 0; i < forms::Form1Controls().size(); ++i) {
        const forms::ControlRow& control = forms::Form1Controls()[i];
        EXPECT_EQ(
            PlaceInClient(window.handle(), window.control(static_cast<forms::MainControl>(i))),
            forms::RectFromTwips(control.place, dpi))
            << control.name;
    }
    EXPECT_EQ(WindowText(window.control(forms::MainControl::Label1)),
              forms::Row(forms::MainControl::Label1).design);
    // The pictures nearest the DPI: 2x from 192 DPI.
    EXPECT_EQ(window.art().scale(), dpi >= 192 ? 2 : 1);
}

TEST_P(Placement, OptionsDialogControlsWhereTheTableSays) {
    const int dpi = GetParam();
    OptionsWindow dialog(options, fakes.platform);
    ASSERT_TRUE(dialog.Create(nullptr));
    if (dpi != dialog.dpi()) ChangeDpi(dialog.handle(), dpi);
    ASSERT_EQ(dialog.dpi(), dpi);

    const forms::WindowLayout& layout = forms::Form2Window();
    EXPECT_EQ(ClientSize(dialog.handle()),
              forms::SizeFromTwips(layout.clientWidth, layout.clientHeight, dpi));
    const auto& controls = forms::Form2Controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        forms::TwipsRect place = controls[i].place;
        if (controls[i].frame != forms::kOnWindow) {
            place.left += controls[static_cast<std::size_t>(controls[i].frame)].place.left;
            place.top += controls[static_cast<std::size_t>(controls[i].frame)].place.top;
        }
        EXPECT_EQ(PlaceInClient(dialog.handle(), dialog.control(static_cast<Control>(i))),
                  forms::RectFromTwips(place, dpi))
            << controls[i].name;
    }
}

// A text box lies above every control it overlaps, so none hides its border: Background
// Picture's box reaches a pixel into the picture's text box, and above it would erase part of
// that box's top edge.
TEST_P(Placement, TextBoxesLieAboveWhatTheyOverlap) {
    const int dpi = GetParam();
    OptionsWindow dialog(options, fakes.platform);
    ASSERT_TRUE(dialog.Create(nullptr));
    if (dpi != dialog.dpi()) ChangeDpi(dialog.handle(), dpi);
    std::vector<HWND> topFirst;
    for (HWND child = GetWindow(dialog.handle(), GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
        topFirst.push_back(child);
    const auto depth = [&](Control c) {
        return std::find(topFirst.begin(), topFirst.end(), dialog.control(c)) - topFirst.begin();
    };
    const auto rect = [&](Control c) {
        const forms::PixelRect r = PlaceInClient(dialog.handle(), dialog.control(c));
        return RECT{r.left, r.top, r.left + r.width, r.top + r.height};
    };
    int overlaps = 0;
    for (std::size_t i = 0; i < forms::Form2Controls().size(); ++i) {
        const auto box = static_cast<Control>(i);
        if (forms::Row(box).kind != forms::ControlKind::TextBox) continue;
        for (std::size_t j = 0; j < forms::Form2Controls().size(); ++j) {
            const auto other = static_cast<Control>(j);
            const forms::ControlKind kind = forms::Row(other).kind;
            if (kind == forms::ControlKind::Frame || kind == forms::ControlKind::TextBox) continue;
            RECT common;
            const RECT a = rect(box);
            const RECT b = rect(other);
            if (!IntersectRect(&common, &a, &b)) continue;
            ++overlaps;
            EXPECT_LT(depth(box), depth(other))
                << forms::Row(box).name << " under " << forms::Row(other).name;
        }
    }
    EXPECT_GE(overlaps, 1);  // Check3 and Text3 at least
}

// Every caption fits its control in the font the dialog chose, at either DPI.
TEST_P(Placement, EveryCaptionFitsInTheChosenFont) {
    const int dpi = GetParam();
    OptionsWindow dialog(options, fakes.platform);
    ASSERT_TRUE(dialog.Create(nullptr));
    if (dpi != dialog.dpi()) ChangeDpi(dialog.handle(), dpi);
    HDC dc = GetDC(dialog.handle());
    HGDIOBJ old = SelectObject(dc, dialog.font().handle());
    for (const forms::ControlRow& row : forms::Form2Controls())
        EXPECT_TRUE(CaptionFits(dc, row, dpi)) << row.name << " in " << Utf8(dialog.font().face())
                                               << " " << dialog.font().pixels() << " px";
    SelectObject(dc, old);
    ReleaseDC(dialog.handle(), dc);
    // Every control uses it.
    for (std::size_t i = 0; i < forms::Form2Controls().size(); ++i) {
        EXPECT_EQ(reinterpret_cast<HFONT>(
                      SendMessageW(dialog.control(static_cast<Control>(i)), WM_GETFONT, 0, 0)),
                  dialog.font().handle());
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, Placement, ::testing::Values(96, 192));

TEST_F(Win32Windows, WindowStylesAndCentring) {
    MainWindow window(options, fakes.platform);
    ASSERT_TRUE(window.Create());
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window.handle(), GWL_STYLE));
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);  // a fixed border
    EXPECT_EQ(WindowText(window.handle()), "Raravoz 1.3");

    OptionsWindow dialog(options, fakes.platform);
    ASSERT_TRUE(dialog.Create(window.handle()));
    const auto dialogStyle = static_cast<DWORD>(GetWindowLongPtrW(dialog.handle(), GWL_STYLE));
    EXPECT_TRUE(dialogStyle & WS_SYSMENU);  // the close box
    EXPECT_FALSE(dialogStyle & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_EQ(WindowText(dialog.handle()), "Options:");
    EXPECT_EQ(GetWindow(dialog.handle(), GW_OWNER), window.handle());

    // Both centred on the monitor by the model's rule.
    for (HWND hwnd : {window.handle(), dialog.handle()}) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
        const RECT& s = monitor.rcMonitor;
        RECT outer;
        GetWindowRect(hwnd, &outer);
        const forms::PixelPoint expected =
            forms::CentredPlace({s.left, s.top, s.right - s.left, s.bottom - s.top},
                                {outer.right - outer.left, outer.bottom - outer.top}, 96);
        EXPECT_EQ(outer.left, expected.x);
        EXPECT_EQ(outer.top, expected.y);
    }
}

// --- the main window -------------------------------------------------------------------------

TEST_F(Win32Windows, HoverAndTheFlashLeaveTheButtonHighlighted) {
    MainWindow window(options, fakes.platform);
    ASSERT_TRUE(window.Create());
    HWND begin = window.control(forms::MainControl::Command1_0);
    HWND optionsButton = window.control(forms::MainControl::Command1_1);
    SendMessageW(begin, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(window.model().Shown(forms::kBegin), forms::Picture::BeginHighlighted);
    EXPECT_EQ(window.model().Shown(forms::kOptions), forms::Picture::OptionsNormal);
    // A move over the version label reaches neither the window nor a button.
    SendMessageW(optionsButton, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    ASSERT_EQ(SendMessageW(window.control(forms::MainControl::Label1), WM_NCHITTEST, 0, 0),
              HTCLIENT);
    EXPECT_EQ(window.model().Shown(forms::kOptions), forms::Picture::OptionsHighlighted);
    SendMessageW(window.handle(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(window.model().Shown(forms::kBegin), forms::Picture::BeginNormal);
    EXPECT_EQ(window.model().Shown(forms::kOptions), forms::Picture::OptionsNormal);

    fakes.chooser.answer = "";  // a cancel
    SendMessageW(begin, BM_CLICK, 0, 0);
    EXPECT_EQ(window.model().Shown(forms::kBegin), forms::Picture::BeginHighlighted);
    EXPECT_EQ(fakes.chooser.calls, 1);
    EXPECT_EQ(fakes.chooser.owner, window.handle());
    EXPECT_EQ(fakes.beeper.beeps, 0);
    EXPECT_TRUE(fakes.warnings.shown.empty());
}

// A left press and release on a button is a click, as BM_CLICK is; a release elsewhere is not.
TEST_F(Win32Windows, PointerClickOnAButton) {
    MainWindow window(options, fakes.platform);
    ASSERT_TRUE(window.Create());
    HWND begin = window.control(forms::MainControl::Command1_0);
    SendMessageW(begin, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(begin, WM_LBUTTONUP, 0, MAKELPARAM(5, 500));
    EXPECT_EQ(fakes.chooser.calls, 0);
    SendMessageW(begin, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(begin, WM_LBUTTONUP, 0, MAKELPARAM(6, 6));
    EXPECT_EQ(fakes.chooser.calls, 1);
}

TEST_F(Win32Windows, BeginWritesThePageAndBeepsOrWarns) {
    TempDir folder;
    std::ofstream(folder.path() / "a.gif") << "GIF89a";
    MainWindow window(options, fakes.platform);
    ASSERT_TRUE(window.Create());
    HWND begin = window.control(forms::MainControl::Command1_0);

    fakes.chooser.answer = Utf8(folder.path().wstring());
    SendMessageW(begin, BM_CLICK, 0, 0);
    EXPECT_EQ(fakes.chooser.prompts.back(), forms::kBeginPrompt);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() / "raravoz.htm"));
    EXPECT_EQ(fakes.beeper.beeps, 1);
    EXPECT_TRUE(fakes.warnings.shown.empty());

    fakes.chooser.answer = Utf8((folder.path() / "missing").wstring());
    SendMessageW(begin, BM_CLICK, 0, 0);
    ASSERT_EQ(fakes.warnings.shown.size(), 1u);
    EXPECT_EQ(fakes.warnings.shown[0].title, "Raravoz 1.3");
    EXPECT_EQ(fakes.warnings.shown[0].owner, window.handle());
    EXPECT_NE(fakes.warnings.shown[0].message.find("missing"), std::string::npos);
    EXPECT_EQ(fakes.beeper.beeps, 1);
}

// A drive's root is a folder like any other: the chooser's check takes X:\, which the test
// prefix maps to a folder, and BEGIN writes X:\raravoz.htm titled "X:".
TEST_F(Win32Windows, BeginOnADriveRootWritesItsPage) {
    const std::filesystem::path root = L"X:\\";
    ASSERT_TRUE(std::filesystem::is_directory(root))
        << "the test prefix maps no drive X: (tests/win32/windows_drive.cmake)";
    std::filesystem::remove(root / "raravoz.htm");
    std::ofstream(root / "a.gif") << "GIF89a";
    struct RootChooser final : forms::FolderChooser {
        std::string BrowseForFolder(forms::WindowHandle, const std::string&) override {
            return ChosenFolder(L"X:\\");
        }
    } chooser;
    forms::Platform platform{chooser, fakes.beeper, fakes.warnings, fakes.dlg1};
    MainWindow window(options, platform);
    ASSERT_TRUE(window.Create());
    SendMessageW(window.control(forms::MainControl::Command1_0), BM_CLICK, 0, 0);

    EXPECT_EQ(fakes.beeper.beeps, 1);
    EXPECT_TRUE(fakes.warnings.shown.empty());
    const std::string page = raravoz::testing::ReadFile(root / "raravoz.htm");
    EXPECT_NE(page.find("<TITLE> Imagelist for X: </TITLE>"), std::string::npos) << page;
    EXPECT_NE(page.find("<i>Imagelist for X:</i>"), std::string::npos) << page;
    EXPECT_NE(page.find("<A HREF=\"a.gif\">"), std::string::npos) << page;
    std::filesystem::remove(root / "raravoz.htm");
    std::filesystem::remove(root / "a.gif");
}

// Counts the options dialogs made on this thread while it lives and closes each as soon as it
// is shown, noting whether the owner was disabled meanwhile. A dialog can be activated more than
// once (windows of tests run side by side on one display take the activation from each other),
// so the count is of dialogs created.
class OptionsDialogCloser {
  public:
    explicit OptionsDialogCloser(HWND owner) {
        owner_ = owner;
        ownerDisabled_ = false;
        dialogs_ = 0;
        hook_ = SetWindowsHookExW(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
    }
    OptionsDialogCloser(const OptionsDialogCloser&) = delete;
    OptionsDialogCloser& operator=(const OptionsDialogCloser&) = delete;
    ~OptionsDialogCloser() {
        if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    }
    bool hooked() const { return hook_ != nullptr; }
    int dialogs() const { return dialogs_; }
    bool ownerDisabled() const { return ownerDisabled_; }

  private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND || code == HCBT_ACTIVATE) {
            auto target = reinterpret_cast<HWND>(wParam);
            wchar_t name[64] = L"";
            GetClassNameW(target, name, 64);
            if (std::wstring(name) == L"RaravozForm2") {
                if (code == HCBT_CREATEWND) {
                    ++dialogs_;
                } else {
                    ownerDisabled_ = IsWindowEnabled(owner_) == FALSE;
                    PostMessageW(target, WM_CLOSE, 0, 0);
                }
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline HWND owner_ = nullptr;
    static inline bool ownerDisabled_ = false;
    static inline int dialogs_ = 0;
    HHOOK hook_ = nullptr;
};

// OPTIONS shows the dialog modally, with the main window disabled, until it is closed; the
// close commits.
TEST_F(Win32Windows, OptionsShowsTheDialogModallyAndItsCloseCommits) {
    MainWindow window(options, fakes.platform);
    ASSERT_TRUE(window.Create());
    {
        OptionsDialogCloser closer(window.handle());
        ASSERT_TRUE(closer.hooked());
        SendMessageW(window.control(forms::MainControl::Command1_1), BM_CLICK, 0, 0);
        SendMessageW(window.control(forms::MainControl::Command1_1), BM_CLICK, 0, 0);
        EXPECT_EQ(closer.dialogs(), 2);
        EXPECT_TRUE(closer.ownerDisabled());
    }
    EXPECT_TRUE(IsWindowEnabled(window.handle()));
    EXPECT_EQ(options.sFilePattern, ";*.gif;*.bmp;*.jpg;*.jpeg");
    EXPECT_EQ(options.nImageHeight, 0);
}

// --- the options dialog -------------------------------------------------------------------

TEST_F(OptionsDialog, OpensWithTheDesignValuesAndTheFocusOnSpecifySize) {
    for (std::size_t i = 0; i < forms::Form2Controls().size(); ++i) {
        const auto c = static_cast<Control>(i);
        const forms::ControlRow& row = forms::Form2Controls()[i];
        if (row.kind == forms::ControlKind::Picture) continue;
        EXPECT_EQ(Text(c), row.design) << row.name;
        EXPECT_EQ(Enabled(c), row.enabled) << row.name;
        if (row.kind == forms::ControlKind::CheckBox) {
            EXPECT_EQ(Ticked(c), row.ticked) << row.name;
        }
    }
    // The real focus follows only while no other program's window is active (tests run side
    // by side on one display).
    EXPECT_EQ(dialog.focusControl(), at(Control::Check1));
}

TEST_F(Win32Windows, LoadOptionsFillsTheControls) {
    options.bSpecifySize = kTrue;
    options.nImageHeight = 120;
    options.nImageWidth = 80;
    options.sBackColor = "FF8000";
    options.sBackPicture =
        "C:\\pics\\b\xc3\xa4"
        "ck.gif";
    options.nBorder = 3;
    options.bCenterTable = 0;
    OptionsWindow dialog(options, fakes.platform);
    ASSERT_TRUE(dialog.Create(nullptr));
    dialog.Show();
    const auto text = [&](Control c) { return WindowText(dialog.control(c)); };
    const auto ticked = [&](Control c) {
        return SendMessageW(dialog.control(c), BM_GETCHECK, 0, 0) == BST_CHECKED;
    };
    EXPECT_TRUE(ticked(Control::Check1));
    EXPECT_EQ(text(Control::Text1_1), "120");
    EXPECT_EQ(text(Control::Text1_0), "80");
    EXPECT_TRUE(IsWindowEnabled(dialog.control(Control::Text1_1)));
    EXPECT_EQ(text(Control::Label2_0), "Background Color (FF8000)");
    EXPECT_EQ(text(Control::Text3), options.sBackPicture);
    EXPECT_TRUE(IsWindowEnabled(dialog.control(Control::Command1)));
    EXPECT_TRUE(ticked(Control::Check4));
    EXPECT_EQ(text(Control::Text1_3), "3");
    EXPECT_FALSE(ticked(Control::Check5));
    EXPECT_EQ(dialog.focusControl(), dialog.control(Control::Text1_1));
}

// Clicking a box enables what it governs and clicking it again disables it, text kept.
TEST_F(OptionsDialog, EnablingFollowsTheBoxes) {
    const struct {
        Control box;
        std::vector<Control> governed;
    } cases[] = {
        {Control::Check1, {Control::Text1_1, Control::Text1_0}},
        {Control::Check2_3, {Control::Text2}},
        {Control::Check3, {Control::Text3, Control::Command1}},
        {Control::Check4, {Control::Text1_3}},
    };
    for (const auto& c : cases) {
        Click(c.box);
        for (Control governed : c.governed)
            EXPECT_TRUE(Enabled(governed)) << forms::Row(governed).name;
        Click(c.box);
        for (Control governed : c.governed)
            EXPECT_FALSE(Enabled(governed)) << forms::Row(governed).name;
    }
    EXPECT_EQ(Text(Control::Text1_3), "1");
    // The file types govern nothing.
    Click(Control::Check2_0);
    EXPECT_FALSE(Enabled(Control::Text2));
}

TEST_F(OptionsDialog, CloseCommitsWhatTheControlsHold) {
    Click(Control::Check1);
    SetText(at(Control::Text1_1), "120");
    SetText(at(Control::Text1_0), " 80 ");
    Click(Control::Check2_3);
    SetText(at(Control::Text2), "*.png;");
    Click(Control::Check2_1);  // JPEG off
    Click(Control::Check3);
    SetText(at(Control::Text3),
            " C:\\b\xc3\xa4"
            "ck.gif ");
    SetText(at(Control::Text1_4), "-0");
    SetText(at(Control::Text1_4), "7");
    Click(Control::Check4);
    SetText(at(Control::Text1_3), "2");
    Click(Control::Check6);
    Close();

    EXPECT_FALSE(IsWindow(dialog.handle()));
    EXPECT_TRUE(dialog.closed());
    EXPECT_EQ(options.bSpecifySize, kTrue);
    EXPECT_EQ(options.nImageHeight, 120);
    EXPECT_EQ(options.nImageWidth, 80);
    EXPECT_EQ(options.sFilePattern, "*.png;*.gif;*.bmp");
    EXPECT_EQ(options.sBackPicture,
              " C:\\b\xc3\xa4"
              "ck.gif ");
    EXPECT_EQ(options.nColumns, 7);
    EXPECT_EQ(options.nBorder, 2);
    EXPECT_EQ(options.bShowFilenames, kTrue);
    EXPECT_TRUE(fakes.warnings.shown.empty());
}

// A bad number refuses the close: a warning titled with the dialog's caption, the box focused
// with its text selected, the options untouched, and the dialog still open.
TEST_F(OptionsDialog, BadNumberRefusesTheClose) {
    const PageOptions before = options;
    SetText(at(Control::Text1_4), "0");
    Close();
    ASSERT_TRUE(IsWindow(dialog.handle()));
    EXPECT_FALSE(dialog.closed());
    ASSERT_EQ(fakes.warnings.shown.size(), 1u);
    EXPECT_EQ(fakes.warnings.shown[0].title, "Options:");
    EXPECT_EQ(fakes.warnings.shown[0].message,
              "Images on each row must be a whole number from 1 to 32767.");
    EXPECT_EQ(fakes.warnings.shown[0].owner, dialog.handle());
    EXPECT_EQ(dialog.focusControl(), at(Control::Text1_4));
    DWORD start = 1;
    DWORD end = 0;
    SendMessageW(at(Control::Text1_4), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 1u);
    EXPECT_EQ(options, before);

    SetText(at(Control::Text1_4), "5");
    Close();
    EXPECT_FALSE(IsWindow(dialog.handle()));
    EXPECT_EQ(options.nColumns, 5);
}

TEST_F(OptionsDialog, ColourChooserOutcomes) {
    fakes.dlg1.colors = {std::uint32_t{0x0080FF}, FakeDlg1::Cancel{}};
    Click(Control::Command2_0);
    EXPECT_EQ(Text(Control::Label2_0), "Background Color (FF8000)");
    EXPECT_EQ(options.sBackColor, "FF8000");
    EXPECT_EQ(fakes.dlg1.owners.back(), dialog.handle());
    Click(Control::Command2_0);
    EXPECT_EQ(Text(Control::Label2_0), "Background Color (default)");
    EXPECT_EQ(options.sBackColor, "default");

    fakes.dlg1.colors = {std::uint32_t{0}};
    Click(Control::Command2_1);
    EXPECT_EQ(Text(Control::Label2_1), "Text Color (000000)");
    EXPECT_EQ(options.sTextColor, "000000");
}

TEST_F(OptionsDialog, PictureChooserOutcomes) {
    Click(Control::Check3);
    fakes.dlg1.files = {std::string("C:\\pics\\b\xc3\xa4"
                                    "ck.gif"),
                        FakeDlg1::Cancel{}};
    Click(Control::Command1);
    EXPECT_EQ(Text(Control::Text3),
              "C:\\pics\\b\xc3\xa4"
              "ck.gif");
    Click(Control::Command1);  // a cancel leaves the path as it was
    EXPECT_EQ(Text(Control::Text3),
              "C:\\pics\\b\xc3\xa4"
              "ck.gif");
    EXPECT_EQ(fakes.dlg1.openShows, 2);
    EXPECT_EQ(options.sBackPicture, "");  // only the commit stores it
}

// Enter and Escape close nothing and commit nothing, whichever control has the focus; nor do
// the commands they would send to a dialog.
TEST_F(OptionsDialog, EnterAndEscapeDoNothing) {
    SetText(at(Control::Text1_4), "9");
    for (Control focus : {Control::Check1, Control::Text1_4, Control::Command2_0}) {
        SetFocus(at(focus));
        for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
            for (UINT message : {WM_KEYDOWN, WM_CHAR, WM_KEYUP}) {
                MSG msg{at(focus), message, key, 0, 0, {}};
                EXPECT_TRUE(dialog.PreTranslate(msg));
            }
        }
    }
    SendMessageW(dialog.handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    SendMessageW(dialog.handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    Pump();
    EXPECT_TRUE(IsWindow(dialog.handle()));
    EXPECT_EQ(options.nColumns, 4);
    EXPECT_EQ(fakes.dlg1.colorShows, 0);
}

// Tab moves the focus in the model's order, skipping disabled controls, round from the last
// to the first; Shift+Tab the other way.
TEST_F(OptionsDialog, TabFollowsTheFocusOrder) {
    for (bool backgroundPicture : {false, true}) {
        if (backgroundPicture) Click(Control::Check3);  // Text3 and "..." take the focus too
        std::vector<Control> expected;
        for (Control c : forms::kTabOrder) {
            if (Enabled(c)) expected.push_back(c);
        }
        ASSERT_EQ(std::count(expected.begin(), expected.end(), Control::Text3),
                  backgroundPicture ? 1 : 0);
        ExpectTabCycle(expected);
    }
    // The modal loop takes Tab itself: the dialog manager would follow the windows' order.
    MSG tab{at(Control::Check3), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_TRUE(dialog.PreTranslate(tab));
}

// --- the Thumbnails box and its work -------------------------------------------------------

// Runs an action every few milliseconds on this thread while it takes messages (a modal loop
// too), until it goes.
class Every {
  public:
    Every(UINT milliseconds, std::function<void()> action) {
        action_ = std::move(action);
        timer_ = SetTimer(nullptr, 0, milliseconds, &Tick);
    }
    Every(const Every&) = delete;
    Every& operator=(const Every&) = delete;
    ~Every() {
        KillTimer(nullptr, timer_);
        action_ = nullptr;
    }

  private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (action_) action_();
    }
    static inline std::function<void()> action_;
    UINT_PTR timer_ = 0;
};

// This thread's visible progress dialog, or null.
HWND ProgressWindow() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM out) {
            wchar_t name[64] = L"";
            GetClassNameW(window, name, 64);
            if (std::wstring(name) != L"RaravozProgress" || !IsWindowVisible(window)) return TRUE;
            *reinterpret_cast<HWND*>(out) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

int Width(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    return rect.right - rect.left;
}

// The options dialog of a platform that can make thumbnails.
class ThumbnailsBox : public OptionsDialog {
  protected:
    void SetUp() override {
        fakes.OfferThumbnails();
        OptionsDialog::SetUp();
    }
};

// Below the left column of frames, unticked, in a dialog of 539 x 362 at 96 DPI where every
// other control keeps its place; a platform without thumbnails has no box and 539 x 341.
TEST_F(ThumbnailsBox, SitsBelowTheFramesOfALargerDialog) {
    if (dialog.dpi() != forms::kDefaultDpi) ChangeDpi(dialog.handle(), forms::kDefaultDpi);
    ASSERT_EQ(dialog.dpi(), forms::kDefaultDpi);
    EXPECT_EQ(ClientSize(dialog.handle()), (forms::PixelSize{539, 362}));
    ASSERT_NE(at(Control::Check7), nullptr);
    EXPECT_EQ(Text(Control::Check7), "Thumbnails");
    EXPECT_FALSE(Ticked(Control::Check7));
    EXPECT_TRUE(Enabled(Control::Check7));
    const auto& rows = forms::Form2Controls(true);
    ASSERT_EQ(rows.size(), forms::Form2Controls().size() + 1);
    EXPECT_EQ(PlaceInClient(dialog.handle(), at(Control::Check7)),
              forms::RectFromTwips(rows.back().place, forms::kDefaultDpi));
    for (const forms::ControlRow& row : rows) {
        if (row.kind == forms::ControlKind::Frame) {
            EXPECT_GT(rows.back().place.top, row.place.bottom()) << row.name;
        }
    }
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const auto c = static_cast<Control>(i);
        EXPECT_EQ(PlaceInClient(dialog.handle(), at(c)),
                  ClientPlace(forms::Form2Controls()[i], forms::Form2Controls().first(6),
                              forms::kDefaultDpi))
            << rows[i].name;
    }

    forms::testing::FakePlatform plain;
    OptionsWindow without(options, plain.platform);
    ASSERT_TRUE(without.Create(nullptr));
    if (without.dpi() != forms::kDefaultDpi) ChangeDpi(without.handle(), forms::kDefaultDpi);
    EXPECT_EQ(without.control(Control::Check7), nullptr);
    EXPECT_EQ(ClientSize(without.handle()), (forms::PixelSize{539, 341}));
}

// The box comes last in the tab order, and Tab from it goes round to the first control.
TEST_F(ThumbnailsBox, ComesLastInTheTabOrder) {
    std::vector<Control> expected;
    for (Control c : forms::Form2TabOrder(true)) {
        if (Enabled(c)) expected.push_back(c);
    }
    ASSERT_EQ(expected.back(), Control::Check7);
    ExpectTabCycle(expected);
}

// The close commits the tick beside the options, and the dialog opens again with it.
TEST_F(ThumbnailsBox, CloseCommitsTheTick) {
    Click(Control::Check7);
    Close();
    ASSERT_TRUE(dialog.closed());
    EXPECT_EQ(fakes.platform.thumbnails->bThumbnails, kTrue);

    OptionsWindow again(options, fakes.platform);
    ASSERT_TRUE(again.Create(nullptr));
    HWND box = again.control(Control::Check7);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageW(box, BM_CLICK, 0, 0);
    SendMessageW(again.handle(), WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(fakes.platform.thumbnails->bThumbnails, kFalse);
}

// BEGIN with the box ticked, the real work off the window's thread, and a folder of three
// pictures with an earlier page.
class ThumbnailsWork : public Win32Windows {
  protected:
    void SetUp() override {
        Win32Windows::SetUp();
        fakes.OfferThumbnails(background);
        ASSERT_TRUE(window.Create());  // its start unticks the box, as the program starts
        fakes.platform.thumbnails->bThumbnails = kTrue;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) std::ofstream(folder.path() / name);
        std::ofstream(folder.path() / "raravoz.htm", std::ios::binary) << "the earlier page";
        fakes.chooser.answer = Utf8(folder.path().wstring());
    }
    void Begin() { SendMessageW(window.control(forms::MainControl::Command1_0), BM_CLICK, 0, 0); }
    std::string Page() const { return raravoz::testing::ReadFile(folder.path() / "raravoz.htm"); }

    TempDir folder;
    Win32BackgroundWork background{300};
    MainWindow window{options, fakes.platform};
};

// No dialog before the delay, then one titled with the caption that counts, over the disabled
// window; its Cancel says it is stopping, the dialog keeps its width, the thumbnails stop at
// the next picture, and the earlier page stays, without a beep or a message.
TEST_F(ThumbnailsWork, ProgressAfterTheDelayAndCancelKeepsTheEarlierPage) {
    raravoz::testing::Gate gate;
    fakes.thumbnailer.before = [&](std::size_t picture) {
        if (picture == 1) gate.Wait();
    };
    int ticks = 0;
    ULONGLONG openedAfter = 0;
    std::string title, text, cancelText, stopping;
    bool ownerDisabled = false;
    int width = 0, widthStopping = 0;
    const ULONGLONG start = GetTickCount64();
    Every watch(20, [&] {
        ++ticks;
        HWND progress = ProgressWindow();
        if (progress == nullptr || openedAfter != 0) return;
        openedAfter = GetTickCount64() - start;
        title = WindowText(progress);
        text = WindowText(GetDlgItem(progress, kProgressTextId));
        cancelText = WindowText(GetDlgItem(progress, IDCANCEL));
        ownerDisabled = IsWindowEnabled(window.handle()) == FALSE;
        width = Width(progress);
        SendMessageW(GetDlgItem(progress, IDCANCEL), BM_CLICK, 0, 0);
        stopping = WindowText(GetDlgItem(progress, kProgressTextId));
        widthStopping = Width(progress);
        gate.Open();
    });
    Begin();
    gate.Open();  // in case the dialog never came

    EXPECT_GE(openedAfter, 300u);
    EXPECT_GE(ticks, 5) << "the window's thread was not free";
    EXPECT_EQ(title, "Raravoz 1.3");
    EXPECT_EQ(text, "Making thumbnails: 1 of 3");
    EXPECT_EQ(cancelText, "Cancel");
    EXPECT_TRUE(ownerDisabled);
    EXPECT_EQ(stopping, "Stopping...");
    EXPECT_EQ(widthStopping, width);
    EXPECT_EQ(fakes.thumbnailer.patterns.size(), 1u);
    EXPECT_EQ(Page(), "the earlier page");
    EXPECT_EQ(fakes.beeper.beeps, 0);
    EXPECT_TRUE(fakes.warnings.shown.empty());
    EXPECT_EQ(ProgressWindow(), nullptr) << "the dialog is gone";
    EXPECT_TRUE(IsWindowEnabled(window.handle()));
}

// Work quicker than the delay shows no dialog; the page of thumbnails (with the larger view) is
// written and beeped.
TEST_F(ThumbnailsWork, QuickWorkShowsNoDialog) {
    EXPECT_EQ(Win32BackgroundWork::kDelayMilliseconds, 1000u);
    fakes.thumbnailer.before = [](std::size_t) { Sleep(20); };
    bool seen = false;
    Every watch(10, [&] { seen = seen || ProgressWindow() != nullptr; });
    Begin();
    EXPECT_FALSE(seen);
    EXPECT_NE(
        Page().find(
            "<TD><A HREF=\"c.jpg\"><IMG SRC=\"raravoz-thumbs/c.jpg.jpg\" ALT=\"c.jpg\" HEIGHT= 10 "
            "WIDTH= 20 ALIGN=MIDDLE BORDER=0 LOADING=LAZY></A></TD>"),
        std::string::npos)
        << Page();
    EXPECT_EQ(fakes.beeper.beeps, 1);
    EXPECT_TRUE(IsWindowEnabled(window.handle()));
}

#ifdef RARAVOZ_HAVE_THUMBNAILS

// Runs raravoz-index.exe with the arguments, its output dropped, and gives its exit status.
DWORD RunIndex(const std::wstring& arguments) {
    std::wstring line =
        L"\"" + std::filesystem::absolute(RARAVOZ_INDEX).wstring() + L"\" " + arguments;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE nul =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
    PROCESS_INFORMATION process{};
    DWORD status = ~DWORD{0};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup, &process)) {
        WaitForSingleObject(process.hProcess, 120000);
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(nul);
    return status;
}

// The main window of the program's own thumbnailer, with the box ticked, and a folder with an
// earlier page.
class RealThumbnails : public Win32Windows {
  protected:
    void SetUp() override {
        Win32Windows::SetUp();
        ASSERT_NE(thumbnailer, nullptr) << "the build has thumbnails: the program must offer them";
        std::ofstream(page, std::ios::binary) << "the earlier page";
    }
    // Copies a set of pictures that tests/win32/make_pictures.sh drew into the folder.
    void Fill(const char* set) {
        const std::filesystem::path pictures =
            std::filesystem::absolute(RARAVOZ_WIN32_PICTURES) / set;
        ASSERT_TRUE(std::filesystem::is_directory(pictures))
            << pictures << " is missing (drawn by tests/win32/make_pictures.sh)";
        std::filesystem::copy(pictures, folder.path());
    }
    // BEGIN with the box ticked.
    void Begin() {
        fakes.platform.thumbnails =
            &fakes.offered.emplace(forms::DesktopThumbnails{*thumbnailer, background});
        MainWindow window(options, fakes.platform);
        ASSERT_TRUE(window.Create());  // its start sets the options' defaults
        options.sFilePattern = kPatterns;
        fakes.platform.thumbnails->bThumbnails = kTrue;
        fakes.chooser.answer = Utf8(folder.path().wstring());
        SendMessageW(window.control(forms::MainControl::Command1_0), BM_CLICK, 0, 0);
    }
    std::filesystem::path Thumbs() const { return folder.path() / "raravoz-thumbs"; }
    // The files in a folder whose names end so.
    static std::size_t Count(const std::filesystem::path& in, const wchar_t* ending) {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(in)) {
            if (entry.path().filename().wstring().ends_with(ending)) ++count;
        }
        return count;
    }
    bool Made(const char* name) const {
        return std::filesystem::is_regular_file(Thumbs() / raravoz::PathFromText(name));
    }

    static constexpr char kPatterns[] = "*.gif;*.jpg;*.png";
    const std::unique_ptr<forms::Thumbnailer> thumbnailer = MakeThumbnailer();
    TempDir folder;
    const std::filesystem::path page = folder.path() / "raravoz.htm";
    Win32BackgroundWork background{0};
};

// BEGIN writes, byte for byte, the page raravoz-index.exe -t --lazy --viewer writes for the
// same folder, whether it makes the thumbnails afresh or keeps them; the picture that is not
// one keeps its cell and is named after the beep.
TEST_F(RealThumbnails, PageIsTheOneOfRaravozIndexWithThumbnailsLazyAndViewer) {
    Fill("few");
    Begin();
    const std::string desktop = raravoz::testing::ReadFile(page);
    EXPECT_TRUE(Made("wide one.jpg.jpg"));
    EXPECT_TRUE(Made("b.gif.jpg"));
    EXPECT_TRUE(Made("clear ü.png.png")) << "a transparent picture keeps its alpha";
    EXPECT_NE(desktop.find("<IMG SRC=\"raravoz-thumbs/wide one.jpg.jpg\""), std::string::npos)
        << desktop;
    EXPECT_NE(desktop.find("LOADING=LAZY"), std::string::npos);
    EXPECT_NE(desktop.find("Content-Security-Policy"), std::string::npos) << "the larger view";
    EXPECT_EQ(fakes.beeper.beeps, 1);
    ASSERT_EQ(fakes.warnings.shown.size(), 1u);
    EXPECT_NE(fakes.warnings.shown[0].message.find("broken.jpg"), std::string::npos)
        << fakes.warnings.shown[0].message;

    const std::wstring arguments =
        L"-t --lazy --viewer -p \"" + Wide(kPatterns) + L"\" \"" + folder.path().wstring() + L"\"";
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "thumbnails made afresh" : "thumbnails kept");
        std::filesystem::remove(page);
        if (fresh) std::filesystem::remove_all(Thumbs());
        EXPECT_EQ(RunIndex(arguments), 1u) << "broken.jpg has no thumbnail";
        EXPECT_EQ(raravoz::testing::ReadFile(page), desktop);
    }
}

// Cancel in the progress dialog once the count has begun stops the thumbnails between
// pictures: some are made, not all, and the earlier page stays, without a beep or a message.
TEST_F(RealThumbnails, CancelWhileTheyAreMadeKeepsTheEarlierPage) {
    Fill("many");
    const std::size_t pictures = Count(folder.path(), L".jpg");
    std::string counted, stopping;
    Every watch(10, [&] {
        HWND progress = ProgressWindow();
        if (progress == nullptr || !stopping.empty()) return;
        const std::string text = WindowText(GetDlgItem(progress, kProgressTextId));
        if (!text.starts_with("Making thumbnails: ") || text.starts_with("Making thumbnails: 0 "))
            return;
        counted = text;
        SendMessageW(GetDlgItem(progress, IDCANCEL), BM_CLICK, 0, 0);
        stopping = WindowText(GetDlgItem(progress, kProgressTextId));
    });
    Begin();

    EXPECT_NE(counted.find(" of " + std::to_string(pictures)), std::string::npos) << counted;
    EXPECT_EQ(stopping, "Stopping...");
    EXPECT_EQ(raravoz::testing::ReadFile(page), "the earlier page");
    const std::size_t made = Count(Thumbs(), L".jpg.jpg");
    EXPECT_GT(made, 0u);
    EXPECT_LT(made, pictures) << "the thumbnails did not stop";
    EXPECT_EQ(fakes.beeper.beeps, 0);
    EXPECT_TRUE(fakes.warnings.shown.empty());
    EXPECT_EQ(ProgressWindow(), nullptr);
}

#endif  // RARAVOZ_HAVE_THUMBNAILS

// The dialog's width fits the longest count from the start and stays as the count gains
// digits; a failure of the work reaches the caller.
TEST_F(Win32Windows, ProgressDialogKeepsAWidthThatFitsTheLongestCount) {
    MainWindow window(options, fakes.platform);
    ASSERT_TRUE(window.Create());
    Win32BackgroundWork background(0);
    forms::WorkProgress progress;
    raravoz::testing::Gate shown, grown;
    int width = 0, widthGrown = 0;
    bool fits = false;
    Every watch(20, [&] {
        HWND dialog = ProgressWindow();
        if (dialog == nullptr) return;
        HWND label = GetDlgItem(dialog, kProgressTextId);
        const std::string text = WindowText(label);
        if (width == 0 && text == "Making thumbnails: 1 of 3") {
            width = Width(dialog);
            HDC dc = GetDC(label);
            HGDIOBJ old =
                SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
            const std::wstring widest = Wide(forms::WidestProgressText());
            SIZE extent{};
            GetTextExtentPoint32W(dc, widest.c_str(), static_cast<int>(widest.size()), &extent);
            SelectObject(dc, old);
            ReleaseDC(label, dc);
            RECT client;
            GetClientRect(label, &client);
            fits = extent.cx > 0 && extent.cx <= client.right;
            shown.Open();
        } else if (widthGrown == 0 && text == "Making thumbnails: 123456789 of 9876543210") {
            widthGrown = Width(dialog);
            grown.Open();
        }
    });
    EXPECT_THROW(background.Run(window.handle(), "Raravoz 1.3", progress,
                                [&] {
                                    progress.total.store(3);
                                    progress.done.store(1);
                                    shown.Wait();
                                    progress.total.store(9876543210u);
                                    progress.done.store(123456789);
                                    grown.Wait();
                                    throw std::runtime_error("the work's failure");
                                }),
                 std::runtime_error);
    EXPECT_GT(width, 0);
    EXPECT_EQ(widthGrown, width);
    EXPECT_TRUE(fits);
    EXPECT_EQ(ProgressWindow(), nullptr);
}

// --- the platform parts and the pictures --------------------------------------------------

// --- assistive technology -------------------------------------------------------------------

// What a tool (a screen reader) is told of a window through MSAA, asked as a tool asks.
struct Told {
    HRESULT got = E_FAIL;  // of AccessibleObjectFromWindow
    LONG role = 0;
    std::string name;
    std::string description;
    std::string action;
    LONG state = 0;
};

class Accessibility : public Win32Windows {
  protected:
    void SetUp() override {
        Win32Windows::SetUp();
        // A tool's calls come through COM, in the window's apartment.
        com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    }
    void TearDown() override {
        if (com_) CoUninitialize();
    }

    static std::string Text(BSTR text) {
        std::string utf8 = text != nullptr ? Utf8(text) : std::string();
        SysFreeString(text);
        return utf8;
    }

    static IAccessible* Object(HWND window) {
        static const auto fromWindow = SystemFunction<decltype(AccessibleObjectFromWindow)>(
            L"oleacc.dll", "AccessibleObjectFromWindow");
        IAccessible* object = nullptr;
        if (fromWindow == nullptr) return nullptr;
        if (FAILED(fromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                              reinterpret_cast<void**>(&object))))
            return nullptr;
        return object;
    }

    static Told Ask(HWND window) {
        Told told;
        IAccessible* object = Object(window);
        told.got = object != nullptr ? S_OK : E_FAIL;
        if (object == nullptr) return told;
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(object->get_accRole(self, &value)) && value.vt == VT_I4)
            told.role = value.lVal;
        VariantClear(&value);
        if (SUCCEEDED(object->get_accState(self, &value)) && value.vt == VT_I4)
            told.state = value.lVal;
        VariantClear(&value);
        BSTR text = nullptr;
        if (SUCCEEDED(object->get_accName(self, &text))) told.name = Text(text);
        text = nullptr;
        if (SUCCEEDED(object->get_accDescription(self, &text))) told.description = Text(text);
        text = nullptr;
        if (SUCCEEDED(object->get_accDefaultAction(self, &text))) told.action = Text(text);
        object->Release();
        return told;
    }

    static HRESULT Press(HWND window) {
        IAccessible* object = Object(window);
        if (object == nullptr) return E_FAIL;
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        const HRESULT done = object->accDoDefaultAction(self);
        object->Release();
        return done;
    }

    struct Expected {
        HWND window;
        LONG role;
        std::string name;
    };
    static void ExpectTree(const std::vector<Expected>& table) {
        for (const Expected& want : table) {
            SCOPED_TRACE(WindowText(want.window) + " (" + want.name + ")");
            const Told told = Ask(want.window);
            ASSERT_EQ(told.got, S_OK);
            EXPECT_EQ(told.role, want.role);
            EXPECT_EQ(told.name, want.name);
        }
    }

    bool com_ = false;
};

TEST_F(Accessibility, MainWindowControlsHaveRolesAndNames) {
    MainWindow window(options, fakes.platform);
    ASSERT_TRUE(window.Create());
    HWND begin = window.control(forms::MainControl::Command1_0);
    HWND optionsButton = window.control(forms::MainControl::Command1_1);
    ExpectTree({{window.control(forms::MainControl::Label1), ROLE_SYSTEM_STATICTEXT, "Version 1.3"},
                {begin, ROLE_SYSTEM_PUSHBUTTON, "BEGIN"},
                {optionsButton, ROLE_SYSTEM_PUSHBUTTON, "OPTIONS"}});
    for (HWND button : {begin, optionsButton}) {
        const Told told = Ask(button);
        EXPECT_EQ(told.action, "Press");
        EXPECT_EQ(told.state & (STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED), 0)
            << "still without keyboard focus";
    }
}

// The press returns at once and then clicks, as a click would: BEGIN asks for a folder,
// OPTIONS opens the dialog.
TEST_F(Accessibility, PressActionsDoWhatAClickDoes) {
    MainWindow window(options, fakes.platform);
    ASSERT_TRUE(window.Create());
    fakes.chooser.answer = "";  // a cancel
    EXPECT_EQ(Press(window.control(forms::MainControl::Command1_0)), S_OK);
    EXPECT_EQ(fakes.chooser.calls, 0) << "not while the tool waits for the action";
    Pump();
    EXPECT_EQ(fakes.chooser.calls, 1);
    EXPECT_EQ(fakes.chooser.prompts.back(), forms::kBeginPrompt);
    EXPECT_EQ(window.model().Shown(forms::kBegin), forms::Picture::BeginHighlighted)
        << "the flash ran";

    OptionsDialogCloser closer(window.handle());
    ASSERT_TRUE(closer.hooked());
    EXPECT_EQ(Press(window.control(forms::MainControl::Command1_1)), S_OK);
    Pump();
    EXPECT_EQ(closer.dialogs(), 1);
    EXPECT_TRUE(closer.ownerDisabled());
    EXPECT_EQ(options.sFilePattern, ";*.gif;*.bmp;*.jpg;*.jpeg") << "its close committed";
    EXPECT_EQ(fakes.chooser.calls, 1);
}

TEST_F(Accessibility, OptionsDialogControlsHaveRolesAndNamesOfTheirOwn) {
    OptionsWindow dialog(options, fakes.platform);
    ASSERT_TRUE(dialog.Create(nullptr));
    const auto at = [&dialog](Control c) { return dialog.control(c); };
    ExpectTree({
        {at(Control::Frame1_0), ROLE_SYSTEM_GROUPING, "Image Display:"},
        {at(Control::Frame1_1), ROLE_SYSTEM_GROUPING, "Filetypes to include:"},
        {at(Control::Frame1_2), ROLE_SYSTEM_GROUPING, "Page Options:"},
        {at(Control::Frame1_3), ROLE_SYSTEM_GROUPING, "Table Options:"},
        {at(Control::Frame1_4), ROLE_SYSTEM_GROUPING, "Table Dimensions:"},
        {at(Control::Frame1_5), ROLE_SYSTEM_GROUPING, "About:"},
        {at(Control::Check1), ROLE_SYSTEM_CHECKBUTTON, "Specify size..."},
        {at(Control::Text1_1), ROLE_SYSTEM_TEXT, "Picture height"},
        {at(Control::Label1_0), ROLE_SYSTEM_STATICTEXT, "x"},
        {at(Control::Text1_0), ROLE_SYSTEM_TEXT, "Picture width"},
        {at(Control::Check2_0), ROLE_SYSTEM_CHECKBUTTON, "GIF files"},
        {at(Control::Check2_2), ROLE_SYSTEM_CHECKBUTTON, "Bitmap files"},
        {at(Control::Check2_3), ROLE_SYSTEM_CHECKBUTTON, "Other files"},
        {at(Control::Check2_1), ROLE_SYSTEM_CHECKBUTTON, "JPEG files"},
        {at(Control::Text2), ROLE_SYSTEM_TEXT, "Other file patterns"},
        {at(Control::Command2_0), ROLE_SYSTEM_PUSHBUTTON, "Choose background colour"},
        {at(Control::Label2_0), ROLE_SYSTEM_STATICTEXT, "Background Color (default)"},
        {at(Control::Command2_1), ROLE_SYSTEM_PUSHBUTTON, "Choose text colour"},
        {at(Control::Label2_1), ROLE_SYSTEM_STATICTEXT, "Text Color (default)"},
        {at(Control::Check3), ROLE_SYSTEM_CHECKBUTTON, "Background Picture"},
        {at(Control::Text3), ROLE_SYSTEM_TEXT, "Background picture"},
        {at(Control::Command1), ROLE_SYSTEM_PUSHBUTTON, "Choose background picture"},
        {at(Control::Check4), ROLE_SYSTEM_CHECKBUTTON, "Border"},
        {at(Control::Label1_1), ROLE_SYSTEM_STATICTEXT, "Width:"},
        {at(Control::Text1_3), ROLE_SYSTEM_TEXT, "Border width"},
        {at(Control::Check5), ROLE_SYSTEM_CHECKBUTTON, "Center table on form"},
        {at(Control::Check6), ROLE_SYSTEM_CHECKBUTTON, "Show filenames"},
        {at(Control::Label3_1), ROLE_SYSTEM_STATICTEXT, "Place "},
        {at(Control::Text1_4), ROLE_SYSTEM_TEXT, "Pictures on each row"},
        {at(Control::Label3_0), ROLE_SYSTEM_STATICTEXT, "images on each row"},
        {at(Control::Image1), ROLE_SYSTEM_GRAPHIC, "Raravoz icon"},
        {at(Control::Label4_0), ROLE_SYSTEM_STATICTEXT, forms::Row(Control::Label4_0).design},
        {at(Control::Label4_1), ROLE_SYSTEM_STATICTEXT, forms::Row(Control::Label4_1).design},
    });
    // The visible captions stay as they were.
    EXPECT_EQ(WindowText(at(Control::Command2_0)), "?");
    EXPECT_EQ(WindowText(at(Control::Command1)), "...");
}

// Each colour chooser is described by its caption, which follows the choice; its press opens
// the chooser once the tool's call has returned.
TEST_F(Accessibility, ColourChoosersAreDescribedByTheirCurrentCaption) {
    options.sTextColor = "000080";
    fakes.dlg1.colors = {std::uint32_t{0x0000FF}};
    OptionsWindow dialog(options, fakes.platform);
    ASSERT_TRUE(dialog.Create(nullptr));
    HWND back = dialog.control(forms::Command2(forms::kBackColor));
    EXPECT_EQ(Ask(back).description, "Background Color (default)");
    EXPECT_EQ(Ask(dialog.control(forms::Command2(forms::kTextColor))).description,
              "Text Color (000080)");
    EXPECT_EQ(Ask(back).action, "Press");
    EXPECT_EQ(Press(back), S_OK);
    EXPECT_EQ(fakes.dlg1.colorShows, 0);
    Pump();
    EXPECT_EQ(fakes.dlg1.colorShows, 1);
    EXPECT_EQ(Ask(back).description, "Background Color (FF0000)");
}

TEST(Win32Platform, ChosenFolderMustBeAnExistingFolder) {
    TempDir folder;
    std::ofstream(folder.path() / "file.txt") << "x";
    std::filesystem::create_directory(folder.path() / L"n\u00e4me");
    EXPECT_EQ(ChosenFolder(folder.path().wstring()), Utf8(folder.path().wstring()));
    EXPECT_EQ(ChosenFolder((folder.path() / L"n\u00e4me").wstring()),
              Utf8((folder.path() / L"n\u00e4me").wstring()));
    EXPECT_EQ(ChosenFolder((folder.path() / "missing").wstring()), "");
    EXPECT_EQ(ChosenFolder((folder.path() / "file.txt").wstring()), "");
    EXPECT_EQ(ChosenFolder(L""), "");
    // A drive's root folder, which the "\\?\" form without its separator would not name.
    EXPECT_EQ(ChosenFolder(L"C:\\"), "C:\\");
}

// The choosers' calls, which the program finds in shell32 and comdlg32 at their first use, are
// all there.
TEST(Win32Platform, ChooserCallsAreFound) {
    const ChooserCalls& calls = Choosers();
    EXPECT_NE(calls.SHGetKnownFolderItem, nullptr);
    EXPECT_NE(calls.ChooseColorW, nullptr);
    EXPECT_NE(calls.GetOpenFileNameW, nullptr);
    EXPECT_NE(calls.CommDlgExtendedError, nullptr);
}

// The main window holds no common control, so the program starts without loading them; the
// options dialog's controls are those of version 6, as the manifest asks.
TEST_F(Win32Windows, CommonControlsOfVersion6ComeWithTheDialog) {
    if (GetModuleHandleW(L"comctl32.dll") != nullptr)
        GTEST_SKIP() << "an earlier test of this process loaded the common controls";
    {
        MainWindow window(options, fakes.platform);
        ASSERT_TRUE(window.Create());
        ShowWindow(window.handle(), SW_SHOWNOACTIVATE);
        UpdateWindow(window.handle());
        EXPECT_EQ(GetModuleHandleW(L"comctl32.dll"), nullptr);
    }
    OptionsWindow dialog(options, fakes.platform);
    ASSERT_TRUE(dialog.Create(nullptr));
    HMODULE controls = GetModuleHandleW(L"comctl32.dll");
    ASSERT_NE(controls, nullptr);
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(controls, path, MAX_PATH);
    std::wstring lower(path);
    CharLowerW(lower.data());
    EXPECT_NE(lower.find(L"\\winsxs\\"), std::wstring::npos) << Utf8(path);
}

TEST(Win32Art, PicturesAtBothScalesAreEmbedded) {
    for (int dpi : {96, 120, 144, 168, 192, 288}) {
        Art art;
        art.Load(dpi);
        const int scale = dpi > 144 ? 2 : 1;
        ASSERT_EQ(art.scale(), scale) << dpi;
        const auto size = [](HBITMAP bitmap) {
            BITMAP info{};
            EXPECT_NE(GetObjectW(bitmap, sizeof info, &info), 0);
            return std::pair<long, long>{info.bmWidth, info.bmHeight};
        };
        EXPECT_EQ(size(art.banner()), (std::pair<long, long>{348 * scale, 177 * scale}));
        for (int i = 0; i < forms::kPictureCount; ++i)
            EXPECT_EQ(size(art.picture(static_cast<forms::Picture>(i))),
                      (std::pair<long, long>{177 * scale, 24 * scale}));
    }
}

// raravoz.exe carries the icon, the version information and a manifest asking for the
// common controls 6, Per-Monitor v2 DPI, long paths and the UTF-8 code page.
TEST(Win32Program, ResourcesOfTheProgram) {
    const std::wstring exe = Wide(RARAVOZ_EXE);
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << RARAVOZ_EXE;
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON), nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
    const std::string manifest(bytes, SizeofResource(module, found));
    for (const char* wanted : {"Microsoft.Windows.Common-Controls", ">PerMonitorV2<", ">true/pm<",
                               "longPathAware", ">UTF-8<"})
        EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted;
    FreeLibrary(module);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, data.data()));
    wchar_t* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\OriginalFilename",
                               reinterpret_cast<void**>(&value), &length));
    EXPECT_EQ(std::wstring(value), L"raravoz.exe");
}

}  // namespace
}  // namespace raravoz::win32
