// What a control of either window is: its kind, its name, where it sits and how it starts.
#pragma once

#include <string>

#include "forms/twips.h"

namespace raravoz::forms {

enum class ControlKind { Frame, CheckBox, TextBox, Label, PushButton, Picture };

// The frame value of a control that sits directly on the window's client area.
inline constexpr int kOnWindow = -1;

// One row of a window's placement table: one control.
struct ControlRow {
    ControlKind kind;
    // The control's name, with "_" and the index for an element of a control array:
    // "Check2_3" is Check2(3). Front ends name their controls so.
    const char* name;
    // The Frame1 index of the frame the control sits in, or kOnWindow.
    int frame;
    // Left and top from the top-left corner of the frame (or of the client area).
    TwipsRect place;
    // Caption (frames, labels, buttons, check boxes) or text (text boxes) at design, UTF-8.
    std::string design;
    bool ticked = false;   // check boxes at design
    bool enabled = true;   // at design
    bool centred = false;  // a label whose text is centred; others are left-aligned
    // What assistive technology calls the control where its caption does not say what it is or
    // sets (text boxes, pictures, buttons that show a sign), or null where its caption is its
    // name. Never shown on screen.
    const char* spoken = nullptr;
};

// The row with its spoken name.
inline ControlRow Spoken(ControlRow row, const char* spoken) {
    row.spoken = spoken;
    return row;
}

// The name assistive technology gives the control at design: its spoken name, else its caption.
inline std::string AccessibleName(const ControlRow& row) {
    return row.spoken != nullptr ? row.spoken : row.design;
}

// The settings of a window: caption, client area and the title bar's boxes.
struct WindowLayout {
    std::string caption;
    int clientWidth;  // twips
    int clientHeight;
    bool minimiseBox;
    bool maximiseBox;
};

}  // namespace raravoz::forms
