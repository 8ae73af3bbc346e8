// Fake views of the two windows: they record what the model asks of them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "forms/form1.h"
#include "forms/form2.h"

namespace raravoz::forms::testing {

class FakeForm1View final : public Form1View {
  public:
    int handle = 0;  // its address is the window handle
    int centrings = 0;
    int optionsShown = 0;
    std::array<Picture, 2> pictures{Picture::BeginNormal, Picture::OptionsNormal};
    std::vector<std::array<Picture, 2>> refreshes;  // what each Refresh painted
    int pictureRequests = 0;

    WindowHandle hWnd() override { return &handle; }
    void CentreOnScreen() override { ++centrings; }
    void SetPicture(int Index, Picture picture) override {
        ++pictureRequests;
        pictures.at(static_cast<std::size_t>(Index)) = picture;
    }
    void Refresh() override { refreshes.push_back(pictures); }
    void ShowOptions() override { ++optionsShown; }
};

// Mirrors every request into a copy of the controls' states, so a test can show that the view
// was asked for exactly what the model holds.
class FakeForm2View final : public Form2View {
  public:
    FakeForm2View() {
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const ControlRow& row = Row(static_cast<Control>(i));
            shown[i] = {row.design, row.ticked, row.enabled};
        }
    }
    int handle = 0;
    int centrings = 0;
    std::array<ControlState, kControlCount> shown;
    std::vector<Control> focused;
    std::vector<Control> selected;  // FocusAndSelectAll
    std::array<std::string, kControlCount> descriptions;

    ControlState& At(Control c) { return shown.at(static_cast<std::size_t>(c)); }
    WindowHandle hWnd() override { return &handle; }
    void CentreOnScreen() override { ++centrings; }
    void SetText(Control c, const std::string& text) override { At(c).text = text; }
    void SetTicked(Control c, bool ticked) override { At(c).ticked = ticked; }
    void SetEnabled(Control c, bool enabled) override { At(c).enabled = enabled; }
    void Focus(Control c) override { focused.push_back(c); }
    void FocusAndSelectAll(Control c) override { selected.push_back(c); }
    void SetDescription(Control c, const std::string& text) override {
        descriptions.at(static_cast<std::size_t>(c)) = text;
    }
};

}  // namespace raravoz::forms::testing
