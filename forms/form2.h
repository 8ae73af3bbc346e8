// The options dialog, Form2, without a toolkit: its controls with their places and design
// values, the focus order, what it shows at opening (LoadOptions), the enabling rules, the
// colour and picture choosers, and the commit on close with its refusals.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/page_options.h"
#include "forms/controls.h"
#include "forms/platform.h"

namespace raravoz::forms {

// Every control of the dialog, in the order of Form2Controls() (frames first, then each
// frame's controls, then the "Thumbnails" box below the frames, which only a build with
// thumbnails offers). Text1 has no element 2.
enum class Control {
    Frame1_0,
    Frame1_1,
    Frame1_2,
    Frame1_3,
    Frame1_4,
    Frame1_5,
    Check1,
    Text1_1,
    Label1_0,
    Text1_0,
    Check2_0,
    Check2_2,
    Check2_3,
    Check2_1,
    Text2,
    Command2_0,
    Label2_0,
    Command2_1,
    Label2_1,
    Check3,
    Text3,
    Command1,
    Check4,
    Label1_1,
    Text1_3,
    Check5,
    Check6,
    Label3_1,
    Text1_4,
    Label3_0,
    Image1,
    Label4_0,
    Label4_1,
    Check7,
};
inline constexpr int kControlCount = 34;

// Indexes of the control arrays.
// Frame1: the six frames.
inline constexpr int kImageDisplay = 0;
inline constexpr int kFileTypes = 1;
inline constexpr int kPageOptions = 2;
inline constexpr int kTableOptions = 3;
inline constexpr int kTableDimensions = 4;
inline constexpr int kAbout = 5;
// Text1: the picture sizes, the border width and the images on each row.
inline constexpr int kWidth = 0;   // right of the "x"
inline constexpr int kHeight = 1;  // left of the "x"
inline constexpr int kBorderWidth = 3;
inline constexpr int kColumns = 4;
// Check2: the file types.
inline constexpr int kGif = 0;
inline constexpr int kJpeg = 1;
inline constexpr int kBitmap = 2;
inline constexpr int kOther = 3;
// Command2 and Label2: the colour choosers and their captions.
inline constexpr int kBackColor = 0;
inline constexpr int kTextColor = 1;
// Label1: the "x" between the sizes and the "Width:" before the border width.
inline constexpr int kSizeCross = 0;
inline constexpr int kBorderWidthCaption = 1;
// Label3: the captions after and before the images-on-each-row box.
inline constexpr int kRowCaption = 0;
inline constexpr int kPlaceCaption = 1;
// Label4: the product line and the rights notice.
inline constexpr int kProductLine = 0;
inline constexpr int kRightsNotice = 1;

// The elements of the control arrays; an index out of range throws std::out_of_range.
Control Frame1(int Index);
Control Text1(int Index);
Control Check2(int Index);
Control Command2(int Index);
Control Label1(int Index);
Control Label2(int Index);
Control Label3(int Index);
Control Label4(int Index);

// The dialog as a build shows it. Without thumbnails: "Options:", 8085 x 5115, neither minimise
// nor maximise box, and every control but Check7. With them, the "Thumbnails" box Check7 sits
// below the left column of frames, and the dialog is taller by the room it needs; every other
// control keeps its place and size.
const WindowLayout& Form2Window(bool thumbnails = false);
std::span<const ControlRow> Form2Controls(bool thumbnails = false);
const ControlRow& Row(Control control);
// The icon in the About frame, at its own size in pixels at 96 DPI, and its name to assistive
// technology.
inline constexpr int kIconPixels = 32;
inline constexpr const char* kIconName = "Raravoz icon";

// The controls that take the keyboard, in their focus order (disabled ones are skipped); with
// thumbnails, the "Thumbnails" box comes last.
inline constexpr std::array<Control, 18> kTabOrder{
    Control::Text1_1,    Control::Text1_0,  Control::Check1,   Control::Check2_3,
    Control::Check2_2,   Control::Check2_1, Control::Check2_0, Control::Text2,
    Control::Check3,     Control::Text3,    Control::Command1, Control::Command2_0,
    Control::Command2_1, Control::Check4,   Control::Text1_3,  Control::Text1_4,
    Control::Check5,     Control::Check6};
std::span<const Control> Form2TabOrder(bool thumbnails = false);

// The colour captions: "Background Color (" or "Text Color (", the colour text, ")".
std::string ColorCaption(int Index, const std::string& color);

// What a control shows now.
struct ControlState {
    std::string text;  // caption or box text, UTF-8
    bool ticked = false;
    bool enabled = true;
    bool operator==(const ControlState&) const = default;
};

// What the model asks of the dialog's front end. Each request changes one control; the front
// end tells the model nothing back about changes the model asked for.
class Form2View {
  public:
    virtual ~Form2View() = default;
    virtual WindowHandle hWnd() = 0;
    // Centres the window's outer frame on its screen (CentredPlace).
    virtual void CentreOnScreen() = 0;
    virtual void SetText(Control control, const std::string& text) = 0;
    virtual void SetTicked(Control box, bool ticked) = 0;
    virtual void SetEnabled(Control control, bool enabled) = 0;
    // The focus as at opening: as though the user had tabbed to the control.
    virtual void Focus(Control control) = 0;
    // A refused close: the box gets the focus with its whole text selected.
    virtual void FocusAndSelectAll(Control box) = 0;
    // What assistive technology says of a control besides its name: each colour chooser is
    // described by its colour caption, from Form_Load on and whenever the caption changes.
    virtual void SetDescription(Control control, const std::string& description) = 0;
};

// The dialog's rules. A new one holds the design values and asks nothing of the view until
// Form_Load; the view builds its controls from Form2Controls(), then runs Form_Load, then
// shows the dialog. The view forwards the user's changes and clicks.
class Form2 {
  public:
    Form2(PageOptions& options, Platform& platform, Form2View& view);

    // Centres the dialog, describes the colour choosers, runs LoadOptions, and gives the focus to
    // the first enabled control of kTabOrder.
    void Form_Load();

    // The user changed a box's text, or ticked or unticked a check box. A change to what the
    // control already shows does nothing, so a front end may report its own echoes.
    void TextChanged(Control box, const std::string& text);
    void TickChanged(Control box, bool ticked);

    // The "?" buttons, Index kBackColor or kTextColor: the colour is stored at once; a cancel
    // or any failure sets it to "default".
    void Command2_Click(std::int16_t Index);
    // The "..." button: the chosen path goes into Text3; a cancel or failure leaves it.
    void Command1_Click();

    // The commit, run by every close. Copies the controls into the options and gives true;
    // when a box the commit reads holds a bad number, warns, focuses and selects the box and
    // gives false with the options unchanged: the close is refused.
    bool Form_QueryUnload();

    // Whether this dialog offers the "Thumbnails" box: the platform can make thumbnails.
    bool ThumbnailsOffered() const { return platform_.thumbnails != nullptr; }
    // The window, controls and focus order the front end builds.
    const WindowLayout& Window() const { return Form2Window(ThumbnailsOffered()); }
    std::span<const ControlRow> Controls() const { return Form2Controls(ThumbnailsOffered()); }
    std::span<const Control> TabOrder() const { return Form2TabOrder(ThumbnailsOffered()); }

    const ControlState& State(Control control) const;
    bool Ticked(Control box) const { return State(box).ticked; }
    const std::string& Text(Control control) const { return State(control).text; }

  private:
    ControlState& At(Control control);
    void SetText(Control control, const std::string& text);
    void SetTicked(Control box, bool ticked);
    void SetEnabled(Control control, bool enabled);
    void RunRule(Control box);

    void LoadOptions();
    void Check1_Click();
    void Check2_Click(std::int16_t Index);
    void Check3_Click();
    void Check4_Click();
    std::optional<std::int16_t> ReadNumber(Control box, const char* name, std::int16_t min,
                                           std::int16_t max);
    // False, once the warning is shown and the box selected, when a picture side is 0.
    bool NotZero(std::int16_t side, Control box, const char* name, const char* noun);

    PageOptions& options_;
    Platform& platform_;
    Form2View& view_;
    std::array<ControlState, kControlCount> state_;
};

}  // namespace raravoz::forms
