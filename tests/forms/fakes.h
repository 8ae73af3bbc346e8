// Fakes of the platform parts, shared by the model's tests and the front ends' widget tests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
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

// Thumbnails without pictures: a cell "raravoz-thumbs/NAME.jpg" of 10 x 20 for each listed
// picture, counted into the progress; it looks at the cancel flag before each picture, as the
// thumbnail pool does, and then calls before (on the work's thread), where a test may hold it.
class FakeThumbnailer final : public Thumbnailer {
  public:
    std::function<void(std::size_t picture)> before;
    std::vector<std::string> messages;  // added to every call's
    std::vector<std::string> patterns;  // of each call
    CellExtras Cells(const std::string&, const FolderHandle&, const ImageListing& listing,
                     const std::string& pattern, WorkProgress& progress,
                     std::vector<std::string>& out) override {
        patterns.push_back(pattern);
        const std::vector<std::string>& names = listing.Names();
        progress.total.store(names.size());
        CellExtras extras;
        extras.lazy = true;
        extras.sourceFolder = "raravoz-thumbs/";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (progress.cancel.load()) throw WorkCancelled{};
            if (before) before(i);
            extras.cells.push_back({names[i] + ".jpg", 10, 20, true});
            progress.done.store(i + 1);
        }
        out.insert(out.end(), messages.begin(), messages.end());
        return extras;
    }
    SkipRule Skipped() const override { return {}; }
};

// Runs the work at once on the calling thread, remembering how it was asked.
class FakeBackground final : public BackgroundWork {
  public:
    int runs = 0;
    WindowHandle owner = nullptr;
    std::string title;
    bool cancelled = false;  // the user cancels before the first picture
    void Run(WindowHandle hWndOwner, const std::string& caption, WorkProgress& progress,
             const std::function<void()>& work) override {
        ++runs;
        owner = hWndOwner;
        title = caption;
        if (cancelled) progress.cancel.store(true);
        work();
    }
};

// The platform parts as one object, handed to the windows as a Platform; without thumbnails
// until OfferThumbnails.
struct FakePlatform {
    FakeChooser chooser;
    FakeBeeper beeper;
    FakeWarnings warnings;
    FakeDlg1 dlg1;
    FakeThumbnailer thumbnailer;
    FakeBackground background;
    Platform platform{chooser, beeper, warnings, dlg1};
    std::optional<DesktopThumbnails> offered;
    // A build that can make thumbnails, running their work inline or on the given runner.
    void OfferThumbnails() { OfferThumbnails(background); }
    void OfferThumbnails(BackgroundWork& work) {
        platform.thumbnails = &offered.emplace(DesktopThumbnails{thumbnailer, work});
    }
};

}  // namespace raravoz::forms::testing
