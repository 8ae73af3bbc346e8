// Fakes of the platform parts, shared by the model's tests and the front ends' widget tests.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "forms/platform.h"

namespace raravoz::forms::testing {

// A folder chooser that gives one set answer and remembers how it was asked.
class FakeChooser final : public FolderChooser {
  public:
    std::string answer;
    std::vector<std::string> prompts;
    WindowHandle owner = nullptr;
    int calls = 0;
    std::string BrowseForFolder(WindowHandle hWndOwner, const std::string& sPrompt) override {
        ++calls;
        owner = hWndOwner;
        prompts.push_back(sPrompt);
        return answer;
    }
};

class FakeBeeper final : public Beeper {
  public:
    int beeps = 0;
    void Beep() override { ++beeps; }
};

// Records each warning instead of showing it.
class FakeWarnings final : public WarningBox {
  public:
    struct Shown {
        std::string title;
        std::string message;
        WindowHandle owner;
    };
    std::deque<Shown> shown;
    void Warn(WindowHandle owner, const std::string& title, const std::string& message) override {
        shown.push_back({title, message, owner});
    }
};

// dlg1 without windows: each ShowColor records the colour it opens at and takes the next
// scripted outcome, a colour in the platform layout, a cancel or another failure; ShowOpen
// likewise with a path. With nothing scripted, a show is a cancel.
class FakeDlg1 final : public CommonDialog {
  public:
    struct Cancel {};
    struct OtherFailure {};
    using ColorOutcome = std::variant<std::uint32_t, Cancel, OtherFailure>;
    using FileOutcome = std::variant<std::string, Cancel, OtherFailure>;

    std::deque<ColorOutcome> colors;
    std::deque<FileOutcome> files;
    std::vector<std::uint32_t> openedAt;  // the colour each ShowColor started from
    std::vector<WindowHandle> owners;     // the owner of each show
    int colorShows = 0;
    int openShows = 0;

    void ShowColor(WindowHandle owner) override {
        ++colorShows;
        owners.push_back(owner);
        openedAt.push_back(color_);
        const ColorOutcome next = Next(colors, ColorOutcome{Cancel{}});
        if (std::holds_alternative<Cancel>(next)) throw DialogCancelled();
        if (std::holds_alternative<OtherFailure>(next)) throw std::runtime_error("no colour");
        color_ = std::get<std::uint32_t>(next);
    }
    std::uint32_t Color() const override { return color_; }
    void SetColor(std::uint32_t color) override { color_ = color; }

    void ShowOpen(WindowHandle owner) override {
        ++openShows;
        owners.push_back(owner);
        const FileOutcome next = Next(files, FileOutcome{Cancel{}});
        if (std::holds_alternative<Cancel>(next)) throw DialogCancelled();
        if (std::holds_alternative<OtherFailure>(next)) throw std::runtime_error("no file");
        fileName_ = std::get<std::string>(next);
    }
    std::string FileName() const override { return fileName_; }

  private:
    template <typename T>
    static T Next(std::deque<T>& script, T otherwise) {
        if (script.empty()) return otherwise;
        T next = script.front();
        script.pop_front();
        return next;
    }

    std::uint32_t color_ = 0;
    std::string fileName_;
};

// The platform parts as one object, handed to the windows as a Platform.
struct FakePlatform {
    FakeChooser chooser;
    FakeBeeper beeper;
    FakeWarnings warnings;
    FakeDlg1 dlg1;
    Platform platform{chooser, beeper, warnings, dlg1};
};

}  // namespace raravoz::forms::testing
