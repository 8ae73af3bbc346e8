// What assistive technology (MSAA, as screen readers ask it) is told of the windows' controls:
// each control answers WM_GETOBJECT with an object that gives the role, name, description and
// default action the program sets, and leaves every other question to Windows' own object for
// the control.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "forms/controls.h"

namespace raravoz::win32 {

// What a control tells assistive technology beyond Windows' own object for it.
struct AccessibleFacts {
    LONG role = 0;      // a ROLE_SYSTEM_ value; 0 leaves Windows' own
    std::wstring name;  // empty leaves Windows' own (the caption, or none)
    std::wstring description;
    // The default action's name and what it does; empty and null leave Windows' own.
    std::wstring action;
    std::function<void()> doAction;
    // False for a control that never takes the keyboard focus, though Windows' own object may
    // call it focusable.
    bool focusable = true;
};

// Makes the control answer for its client area with the facts, until it is destroyed. The
// Object Accessibility library is loaded when a tool first asks, not before.
void MakeAccessible(HWND control, AccessibleFacts facts);
// The facts of a control made accessible, to change them (a change shows from the next
// question on); null for any other window.
AccessibleFacts* FactsOf(HWND control);
// A push button (or a control that clicks as one on BM_CLICK): its role and the press
// ("Press"), which posts the click.
AccessibleFacts PushButtonFacts(HWND control);
// A control of the model's table: the role of its kind, its spoken name if it has one, and for
// a push button the press ("Press") that clicks it.
AccessibleFacts FactsFor(HWND control, const forms::ControlRow& row);

}  // namespace raravoz::win32
