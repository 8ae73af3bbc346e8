// The main window, Form1, without a toolkit: its controls and their places, the hover and flash
// of the two picture buttons, BEGIN (the folder chooser, the page, the beep or the warning) and
// OPTIONS (the options dialog), and its start-up.
#pragma once

#include <array>
#include <string>

#include "core/image_listing.h"
#include "core/page_options.h"
#include "forms/controls.h"
#include "forms/platform.h"

namespace raravoz::forms {

// The main window's controls, in the order of Form1Controls().
enum class MainControl { Label1, Command1_0, Command1_1 };
inline constexpr int kMainControlCount = 3;

// Command1 indexes.
inline constexpr int kBegin = 0;
inline constexpr int kOptions = 1;

// The four stored pictures (Image1 indexes); each button shows one of its own two.
enum class Picture {
    BeginNormal = 0,
    BeginHighlighted = 1,
    OptionsNormal = 2,
    OptionsHighlighted = 3
};
inline constexpr int kPictureCount = 4;
// The SVG file in resources/ each stored picture is drawn from, by Image1 index.
inline constexpr std::array<const char*, kPictureCount> kPictureFiles{
    "begin_normal.svg", "begin_highlight.svg", "options_normal.svg", "options_highlight.svg"};
inline constexpr const char* kBannerFile = "banner.svg";
inline constexpr const char* kIconFile = "icon.svg";

// The banner is drawn unscaled from the client area's top-left corner, in pixels at 96 DPI
// (scaled with the DPI); its rightmost 4 columns and bottom 7 rows lie outside the client area.
inline constexpr PixelSize kBannerPixels{348, 177};
// The version label's text colour, pure red, as 0xRRGGBB.
inline constexpr unsigned kVersionLabelColour = 0xFF0000;

const WindowLayout& Form1Window();  // "Raravoz 1.3", 5160 x 2550, minimise box only
// Label1 ("Version 1.3", centred, transparent) and the two buttons. BEGIN reaches one pixel
// past the client area's right edge and is clipped there.
const std::array<ControlRow, kMainControlCount>& Form1Controls();
const ControlRow& Row(MainControl control);
// The folder chooser's prompt.
extern const std::string kBeginPrompt;

// What the model asks of the window's front end.
class Form1View {
  public:
    virtual ~Form1View() = default;
    virtual WindowHandle hWnd() = 0;
    // Centres the window's outer frame on its screen (CentredPlace).
    virtual void CentreOnScreen() = 0;
    // The button shows the stored picture from now on; painted in the toolkit's ordinary
    // course, not at once.
    virtual void SetPicture(int Index, Picture picture) = 0;
    // Repaints the whole window at once, taking no input.
    virtual void Refresh() = 0;
    // Shows the options dialog modally (a new one over the same options and platform) and
    // returns when it has closed.
    virtual void ShowOptions() = 0;
};

// The main window's rules. The view forwards its events here; the model answers with requests.
// Until Form_Load runs it asks nothing of the view, so the view may create it first.
class Form1 {
  public:
    Form1(PageOptions& options, Platform& platform, Form1View& view);

    // Gives the options their defaults (and the "Thumbnails" box's setting, unticked), then
    // centres the window. Run before the window shows.
    void Form_Load();
    // The pointer over bare window: both buttons normal.
    void Form_MouseMove();
    // The pointer over a button: that one highlighted; other indexes do nothing.
    void Command1_MouseMove(int Index);
    // A click: the flash (five times normal, Refresh, highlighted, Refresh; no pause in
    // between), then BEGIN or OPTIONS; other indexes do nothing at all.
    void Command1_Click(int Index);

    // The folder chooser owned by hWndOwner.
    std::string BrowseForFolder(WindowHandle hWndOwner, const std::string& sPrompt);
    // Writes the folder's page; beeps on success, else shows the message in a warning box
    // titled with the window's caption, without a beep. With the "Thumbnails" setting the page
    // has thumbnails and lazy loading, made off the UI thread (BackgroundWork); a cancel there
    // writes no page and says nothing, and pictures left without a thumbnail are named in a
    // warning after the beep.
    void MakePage(const std::string& folder);

    // The stored picture the button shows.
    Picture Shown(int Index) const { return shown_.at(static_cast<std::size_t>(Index)); }

  private:
    void Show(int Index, Picture picture);

    PageOptions& options_;
    Platform& platform_;
    Form1View& view_;
    std::array<Picture, 2> shown_{Picture::BeginNormal, Picture::OptionsNormal};
    ImageListing File1_;  // the listing behind the page
};

}  // namespace raravoz::forms
