// The options dialog's rules: design values, LoadOptions, the enabling rules, the choosers and
// the commit.
#include "forms/form2.h"

#include <stdexcept>

#include "core/number_text.h"
#include "forms/text.h"
#include "raravoz/maker.h"

namespace raravoz::forms {

namespace {

using K = ControlKind;

Control At(std::initializer_list<Control> elements, int Index) {
    if (Index < 0 || static_cast<std::size_t>(Index) >= elements.size())
        throw std::out_of_range("no such element of the control array");
    return *(elements.begin() + Index);
}

// A name in the possessive: "The Raravoz Project's", "Acme Tools'".
std::string Possessive(const std::string& name) {
    if (!name.empty() && (name.back() == 's' || name.back() == 'S')) return name + "'";
    return name + "'s";
}

// The colour chooser's starting colour for a colour text: the colour itself in the platform
// layout (red in the lowest byte), white for "default".
std::uint32_t BgrFromColorText(const std::string& text) {
    if (text == kDefaultColor || !IsColorText(text)) return 0xFFFFFF;
    const auto rgb = static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

}  // namespace

Control Frame1(int Index) {
    return At({Control::Frame1_0, Control::Frame1_1, Control::Frame1_2, Control::Frame1_3,
               Control::Frame1_4, Control::Frame1_5},
              Index);
}
Control Text1(int Index) {
    if (Index == 2) throw std::out_of_range("Text1 has no element 2");
    return At(
        {Control::Text1_0, Control::Text1_1, Control::Text1_0, Control::Text1_3, Control::Text1_4},
        Index);
}
Control Check2(int Index) {
    return At({Control::Check2_0, Control::Check2_1, Control::Check2_2, Control::Check2_3}, Index);
}
Control Command2(int Index) {
    return At({Control::Command2_0, Control::Command2_1}, Index);
}
Control Label1(int Index) {
    return At({Control::Label1_0, Control::Label1_1}, Index);
}
Control Label2(int Index) {
    return At({Control::Label2_0, Control::Label2_1}, Index);
}
Control Label3(int Index) {
    return At({Control::Label3_0, Control::Label3_1}, Index);
}
Control Label4(int Index) {
    return At({Control::Label4_0, Control::Label4_1}, Index);
}

std::string ColorCaption(int Index, const std::string& color) {
    return (Index == kBackColor ? "Background Color (" : "Text Color (") + color + ")";
}

// The bottom edge of the lowest frames, and the gap between two frames of a column.
constexpr int kFramesBottom = 2940 + 2010;
constexpr int kFrameGap = 90;
// The "Thumbnails" box lines up with the check boxes of the left column's frames, one frame gap
// below them, and the dialog keeps its bottom margin below it.
constexpr TwipsRect kThumbnailsPlace{315, kFramesBottom + kFrameGap, 1275, 225};

const WindowLayout& Form2Window(bool thumbnails) {
    static const WindowLayout window{"Options:", 8085, 5115, false, false};
    static const WindowLayout withThumbnails{
        window.caption, window.clientWidth,
        kThumbnailsPlace.bottom() + (window.clientHeight - kFramesBottom), false, false};
    return thumbnails ? withThumbnails : window;
}

namespace {

const std::array<ControlRow, kControlCount>& AllControls() {
    // kind, name, frame, place, design text, ticked, enabled, centred; Spoken adds the name
    // assistive technology calls a control by where its caption does not say it
    static const std::array<ControlRow, kControlCount> controls{{
        {K::Frame, "Frame1_0", kOnWindow, {105, 210, 3900, 855}, "Image Display:"},
        {K::Frame, "Frame1_1", kOnWindow, {105, 1155, 3900, 1695}, "Filetypes to include:"},
        {K::Frame, "Frame1_2", kOnWindow, {105, 2940, 3900, 2010}, "Page Options:"},
        {K::Frame, "Frame1_3", kOnWindow, {4095, 1155, 3900, 1695}, "Table Options:"},
        {K::Frame, "Frame1_4", kOnWindow, {4095, 210, 3900, 855}, "Table Dimensions:"},
        {K::Frame, "Frame1_5", kOnWindow, {4095, 2940, 3900, 2010}, "About:"},
        // Image Display: the box left of the "x" is the height, the one right of it the width.
        {K::CheckBox, "Check1", kImageDisplay, {315, 420, 1485, 225}, "Specify size..."},
        Spoken({K::TextBox, "Text1_1", kImageDisplay, {1890, 315, 645, 330}, "100", false, false},
               "Picture height"),
        {K::Label, "Label1_0", kImageDisplay, {2625, 420, 225, 225}, "x", false, true, true},
        Spoken({K::TextBox, "Text1_0", kImageDisplay, {2940, 315, 645, 330}, "100", false, false},
               "Picture width"),
        // Filetypes to include.
        {K::CheckBox, "Check2_0", kFileTypes, {210, 420, 1275, 225}, "GIF files", true},
        {K::CheckBox, "Check2_2", kFileTypes, {2520, 420, 1275, 225}, "Bitmap files", true},
        {K::CheckBox, "Check2_3", kFileTypes, {210, 735, 1275, 225}, "Other files"},
        {K::CheckBox, "Check2_1", kFileTypes, {2520, 735, 1275, 225}, "JPEG files", true},
        Spoken({K::TextBox, "Text2", kFileTypes, {525, 1050, 1695, 330}, "", false, false},
               "Other file patterns"),
        // Page Options.
        Spoken({K::PushButton, "Command2_0", kPageOptions, {210, 420, 225, 225}, "?"},
               "Choose background colour"),
        {K::Label,
         "Label2_0",
         kPageOptions,
         {525, 420, 3165, 225},
         ColorCaption(kBackColor, kDefaultColor)},
        Spoken({K::PushButton, "Command2_1", kPageOptions, {210, 735, 225, 225}, "?"},
               "Choose text colour"),
        {K::Label,
         "Label2_1",
         kPageOptions,
         {525, 735, 3165, 225},
         ColorCaption(kTextColor, kDefaultColor)},
        {K::CheckBox, "Check3", kPageOptions, {210, 1155, 1800, 330}, "Background Picture"},
        Spoken({K::TextBox, "Text3", kPageOptions, {525, 1470, 2850, 330}, "", false, false},
               "Background picture"),
        Spoken(
            {K::PushButton, "Command1", kPageOptions, {3360, 1470, 330, 330}, "...", false, false},
            "Choose background picture"),
        // Table Options.
        {K::CheckBox, "Check4", kTableOptions, {315, 420, 1275, 225}, "Border"},
        {K::Label, "Label1_1", kTableOptions, {1995, 420, 645, 225}, "Width:"},
        Spoken({K::TextBox, "Text1_3", kTableOptions, {2625, 315, 645, 330}, "1", false, false},
               "Border width"),
        {K::CheckBox, "Check5", kTableOptions, {315, 840, 2955, 225}, "Center table on form", true},
        {K::CheckBox, "Check6", kTableOptions, {315, 1260, 3165, 225}, "Show filenames"},
        // Table Dimensions.
        {K::Label, "Label3_1", kTableDimensions, {210, 420, 645, 225}, "Place "},
        Spoken({K::TextBox, "Text1_4", kTableDimensions, {735, 315, 645, 330}, "4"},
               "Pictures on each row"),
        {K::Label, "Label3_0", kTableDimensions, {1575, 420, 1485, 225}, "images on each row"},
        // About: the icon at its own size, the product line and, below it, the rights notice.
        Spoken({K::Picture, "Image1", kAbout, {210, 315, 480, 480}, ""}, kIconName),
        {K::Label,
         "Label4_0",
         kAbout,
         {840, 315, 2955, 225},
         Possessive(kMaker) + " Raravoz Version " + kVersion},
        {K::Label,
         "Label4_1",
         kAbout,
         {840, 630, 2955, 675},
         std::string("Copyright (C) ") + kMaker + ". Free software under the MIT licence."},
        // Below the frames: the page with thumbnails, where the build can make them.
        {K::CheckBox, "Check7", kOnWindow, kThumbnailsPlace, "Thumbnails"},
    }};
    return controls;
}

constexpr std::array<Control, kTabOrder.size() + 1> kThumbnailsTabOrder = [] {
    std::array<Control, kTabOrder.size() + 1> order{};
    for (std::size_t i = 0; i < kTabOrder.size(); ++i) order[i] = kTabOrder[i];
    order.back() = Control::Check7;
    return order;
}();

}  // namespace

std::span<const ControlRow> Form2Controls(bool thumbnails) {
    const std::span<const ControlRow> all(AllControls());
    return thumbnails ? all : all.first(static_cast<std::size_t>(Control::Check7));
}

std::span<const Control> Form2TabOrder(bool thumbnails) {
    if (thumbnails) return kThumbnailsTabOrder;
    return kTabOrder;
}

const ControlRow& Row(Control control) {
    return AllControls().at(static_cast<std::size_t>(control));
}

Form2::Form2(PageOptions& options, Platform& platform, Form2View& view)
    : options_(options), platform_(platform), view_(view) {
    for (std::size_t i = 0; i < state_.size(); ++i) {
        const ControlRow& row = AllControls()[i];
        state_[i] = {row.design, row.ticked, row.enabled};
    }
}

const ControlState& Form2::State(Control control) const {
    return state_.at(static_cast<std::size_t>(control));
}

ControlState& Form2::At(Control control) {
    return state_.at(static_cast<std::size_t>(control));
}

void Form2::SetText(Control control, const std::string& text) {
    if (At(control).text == text) return;
    At(control).text = text;
    view_.SetText(control, text);
    for (int Index : {kBackColor, kTextColor}) {
        if (control == Label2(Index)) view_.SetDescription(Command2(Index), text);
    }
}

// Every change of a box's state runs its rule, whoever made it.
void Form2::SetTicked(Control box, bool ticked) {
    if (At(box).ticked == ticked) return;
    At(box).ticked = ticked;
    view_.SetTicked(box, ticked);
    RunRule(box);
}

void Form2::SetEnabled(Control control, bool enabled) {
    if (At(control).enabled == enabled) return;
    At(control).enabled = enabled;
    view_.SetEnabled(control, enabled);
}

void Form2::TextChanged(Control box, const std::string& text) {
    if (Row(box).kind != ControlKind::TextBox) return;
    At(box).text = text;
}

void Form2::TickChanged(Control box, bool ticked) {
    if (Row(box).kind != ControlKind::CheckBox || At(box).ticked == ticked) return;
    At(box).ticked = ticked;
    RunRule(box);
}

void Form2::RunRule(Control box) {
    switch (box) {
        case Control::Check1:
            Check1_Click();
            break;
        case Control::Check2_0:
            Check2_Click(kGif);
            break;
        case Control::Check2_1:
            Check2_Click(kJpeg);
            break;
        case Control::Check2_2:
            Check2_Click(kBitmap);
            break;
        case Control::Check2_3:
            Check2_Click(kOther);
            break;
        case Control::Check3:
            Check3_Click();
            break;
        case Control::Check4:
            Check4_Click();
            break;
        default:
            break;  // Check5, Check6 and Check7 have no rule
    }
}

void Form2::Check1_Click() {
    const bool ticked = Ticked(Control::Check1);
    SetEnabled(Text1(kHeight), ticked);
    SetEnabled(Text1(kWidth), ticked);
}

void Form2::Check2_Click(std::int16_t Index) {
    if (Index == kOther) SetEnabled(Control::Text2, Ticked(Check2(kOther)));
}

void Form2::Check3_Click() {
    const bool ticked = Ticked(Control::Check3);
    SetEnabled(Control::Text3, ticked);
    SetEnabled(Control::Command1, ticked);
}

void Form2::Check4_Click() {
    SetEnabled(Text1(kBorderWidth), Ticked(Control::Check4));
}

void Form2::Form_Load() {
    view_.CentreOnScreen();
    for (int Index : {kBackColor, kTextColor})
        view_.SetDescription(Command2(Index), Text(Label2(Index)));
    LoadOptions();
    for (Control control : TabOrder()) {
        if (State(control).enabled) {
            view_.Focus(control);
            return;
        }
    }
}

// Copies the options into the controls. It leaves the file-type boxes and the pattern box at
// their design values whatever sFilePattern holds, and a zero border's box at its design "1":
// a pattern list cannot be read back into the boxes (a typed "*.gif" is not "GIF files"), and
// every opening offers the same file types, which the commit then builds the list from again.
// Loading them "properly" would change which files a user's next page lists.
void Form2::LoadOptions() {
    if (options_.bSpecifySize != 0) SetTicked(Control::Check1, true);
    SetText(Text1(kWidth), PlainNumberText(options_.nImageWidth));
    SetText(Text1(kHeight), PlainNumberText(options_.nImageHeight));
    if (!options_.sBackColor.empty())
        SetText(Label2(kBackColor), ColorCaption(kBackColor, options_.sBackColor));
    if (!options_.sTextColor.empty())
        SetText(Label2(kTextColor), ColorCaption(kTextColor, options_.sTextColor));
    if (!options_.sBackPicture.empty()) {
        SetText(Control::Text3, options_.sBackPicture);
        SetTicked(Control::Check3, true);
    }
    SetText(Text1(kColumns), PlainNumberText(options_.nColumns));
    if (options_.nBorder != 0) {
        SetTicked(Control::Check4, true);
        SetText(Text1(kBorderWidth), PlainNumberText(options_.nBorder));
    }
    if (options_.bCenterTable == 0) SetTicked(Control::Check5, false);
    if (options_.bShowFilenames != 0) SetTicked(Control::Check6, true);
    if (ThumbnailsOffered() && platform_.thumbnails->bThumbnails != 0)
        SetTicked(Control::Check7, true);
}

void Form2::Command2_Click(std::int16_t Index) {
    if (Index != kBackColor && Index != kTextColor) return;
    std::string& color = Index == kBackColor ? options_.sBackColor : options_.sTextColor;
    // The chooser opens at the current colour, so looking at it and pressing OK keeps it. Any
    // failure, a cancelled choice included, sets the colour back to "default".
    try {
        platform_.dlg1.SetColor(BgrFromColorText(color));
        platform_.dlg1.ShowColor(view_.hWnd());
        color = ColorTextFromBgr(platform_.dlg1.Color());
        SetText(Label2(Index), ColorCaption(Index, color));
    } catch (...) {
        color = kDefaultColor;
        SetText(Label2(Index), ColorCaption(Index, color));
    }
}

void Form2::Command1_Click() {
    // A cancelled or failed choice leaves the path box as it was.
    std::string path;
    try {
        platform_.dlg1.ShowOpen(view_.hWnd());
        path = platform_.dlg1.FileName();
    } catch (...) {
        return;
    }
    SetText(Control::Text3, path);
}

std::optional<std::int16_t> Form2::ReadNumber(Control box, const char* name, std::int16_t min,
                                              std::int16_t max) {
    const std::optional<std::int16_t> value = ParseNumberText(Text(box), min, max);
    if (value) return value;
    platform_.warnings.Warn(view_.hWnd(), Form2Window().caption,
                            std::string(name) + " must be a whole number from " +
                                std::to_string(min) + " to " + std::to_string(max) + ".");
    view_.FocusAndSelectAll(box);
    return std::nullopt;
}

bool Form2::NotZero(std::int16_t side, Control box, const char* name, const char* noun) {
    // A zero side shows no picture at all: refused as the command line refuses it.
    if (side != 0) return true;
    platform_.warnings.Warn(view_.hWnd(), Form2Window().caption,
                            std::string("The picture ") + name +
                                " must not be 0: the pictures would be 0 pixels " + noun);
    view_.FocusAndSelectAll(box);
    return false;
}

bool Form2::Form_QueryUnload() {
    // Every number the commit reads is checked first, so the options change whole or not at
    // all. Boxes whose check box is unticked are neither read nor checked.
    const bool specifySize = Ticked(Control::Check1);
    std::int16_t height = 0;
    std::int16_t width = 0;
    if (specifySize) {
        const auto h = ReadNumber(Text1(kHeight), "Height", INT16_MIN, INT16_MAX);
        if (!h || !NotZero(*h, Text1(kHeight), "height", "high")) return false;
        const auto w = ReadNumber(Text1(kWidth), "Width", INT16_MIN, INT16_MAX);
        if (!w || !NotZero(*w, Text1(kWidth), "width", "wide")) return false;
        height = *h;
        width = *w;
    }
    const auto columns = ReadNumber(Text1(kColumns), "Images on each row", 1, INT16_MAX);
    if (!columns) return false;
    std::int16_t border = 0;
    if (Ticked(Control::Check4)) {
        const auto b = ReadNumber(Text1(kBorderWidth), "Border width", INT16_MIN, INT16_MAX);
        if (!b) return false;
        border = *b;
    }

    options_.nImageHeight = height;
    options_.nImageWidth = width;
    options_.bSpecifySize = specifySize ? kTrue : kFalse;

    std::string pattern;
    if (Ticked(Check2(kOther))) pattern = TrimSpaces(Text(Control::Text2));
    if (!pattern.empty() && pattern.back() == ';') pattern.pop_back();
    if (Ticked(Check2(kGif))) pattern += ";*.gif";
    if (Ticked(Check2(kBitmap))) pattern += ";*.bmp";
    if (Ticked(Check2(kJpeg))) pattern += ";*.jpg;*.jpeg";
    options_.sFilePattern = pattern;

    options_.sBackPicture = Ticked(Control::Check3) ? Text(Control::Text3) : std::string();
    options_.nColumns = *columns;
    options_.nBorder = border;
    options_.bCenterTable = Ticked(Control::Check5) ? kTrue : kFalse;
    options_.bShowFilenames = Ticked(Control::Check6) ? kTrue : kFalse;
    if (ThumbnailsOffered())
        platform_.thumbnails->bThumbnails = Ticked(Control::Check7) ? kTrue : kFalse;
    return true;
}

}  // namespace raravoz::forms
