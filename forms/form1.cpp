// The main window's rules: hover, flash, BEGIN and OPTIONS, and start-up.
#include "forms/form1.h"

#include <exception>

#include "core/page_error.h"
#include "core/page_writer.h"
#include "forms/text.h"
#include "raravoz/maker.h"

namespace raravoz::forms {

const std::string kBeginPrompt = "Select the folder containing the images for this page";

const WindowLayout& Form1Window() {
    static const WindowLayout window{std::string("Raravoz ") + kVersion, 5160, 2550, true, false};
    return window;
}

const std::array<ControlRow, kMainControlCount>& Form1Controls() {
    static const std::array<ControlRow, kMainControlCount> controls{{
        {ControlKind::Label,
         "Label1",
         kOnWindow,
         {2640, 840, 1800, 225},
         std::string("Version ") + kVersion,
         false,
         true,
         true},
        Spoken({ControlKind::Picture, "Command1_0", kOnWindow, {2520, 1320, 2655, 360}, ""},
               "BEGIN"),
        Spoken({ControlKind::Picture, "Command1_1", kOnWindow, {2505, 1920, 2655, 360}, ""},
               "OPTIONS"),
    }};
    return controls;
}

const ControlRow& Row(MainControl control) {
    return Form1Controls().at(static_cast<std::size_t>(control));
}

Form1::Form1(PageOptions& options, Platform& platform, Form1View& view)
    : options_(options), platform_(platform), view_(view) {}

void Form1::Form_Load() {
    SetDefaults(options_);
    if (platform_.thumbnails != nullptr) platform_.thumbnails->bThumbnails = kFalse;
    view_.CentreOnScreen();
}

void Form1::Show(int Index, Picture picture) {
    shown_.at(static_cast<std::size_t>(Index)) = picture;
    view_.SetPicture(Index, picture);
}

void Form1::Form_MouseMove() {
    Show(kBegin, Picture::BeginNormal);
    Show(kOptions, Picture::OptionsNormal);
}

void Form1::Command1_MouseMove(int Index) {
    if (Index == kBegin) {
        Show(kBegin, Picture::BeginHighlighted);
    } else if (Index == kOptions) {
        Show(kOptions, Picture::OptionsHighlighted);
    }
}

void Form1::Command1_Click(int Index) {
    if (Index != kBegin && Index != kOptions) return;

    // The flash: ten repaints at once, with no pause and no input taken in between; the
    // button is left highlighted until the pointer next moves over bare window.
    const Picture normal = Index == kBegin ? Picture::BeginNormal : Picture::OptionsNormal;
    const Picture highlighted =
        Index == kBegin ? Picture::BeginHighlighted : Picture::OptionsHighlighted;
    for (int i = 0; i < 5; ++i) {
        Show(Index, normal);
        view_.Refresh();
        Show(Index, highlighted);
        view_.Refresh();
    }

    if (Index == kBegin) {
        const std::string folder = BrowseForFolder(view_.hWnd(), kBeginPrompt);
        // An empty or all-space result is a cancel; otherwise the path goes on as it came.
        if (!TrimSpaces(folder).empty()) MakePage(folder);
    } else {
        view_.ShowOptions();
    }
}

std::string Form1::BrowseForFolder(WindowHandle hWndOwner, const std::string& sPrompt) {
    return platform_.chooser.BrowseForFolder(hWndOwner, sPrompt);
}

namespace {

// The most pictures a warning names one by one.
constexpr std::size_t kMessagesShown = 10;

std::string MessageList(const std::vector<std::string>& messages) {
    std::string text;
    for (std::size_t i = 0; i < messages.size() && i < kMessagesShown; ++i) {
        if (i != 0) text += "\n";
        text += messages[i];
    }
    if (messages.size() > kMessagesShown) {
        text += "\n... and " + std::to_string(messages.size() - kMessagesShown) + " more.";
    }
    return text;
}

}  // namespace

void Form1::MakePage(const std::string& folder) {
    DesktopThumbnails* const thumbnails = platform_.thumbnails;
    std::vector<std::string> messages;
    try {
        if (thumbnails == nullptr || thumbnails->bThumbnails == 0) {
            raravoz::MakePage(folder, options_, File1_);
        } else {
            // The listing, the thumbnails and the page all run on the work's thread; the
            // window waits for them, painted, as it waits for a plain page.
            WorkProgress progress;
            const CellSource cells = [&](const std::string& folderText, const FolderHandle& handle,
                                         const ImageListing& listing) {
                return thumbnails->thumbnailer.Cells(folderText, handle, listing,
                                                     options_.sFilePattern, progress, messages);
            };
            PageOptions withViewer = options_;  // the page of -t --lazy --viewer
            withViewer.bViewer = kTrue;
            thumbnails->background.Run(view_.hWnd(), Form1Window().caption, progress, [&] {
                raravoz::MakePageWithCells(folder, withViewer, File1_, cells,
                                           thumbnails->thumbnailer.Skipped());
            });
        }
    } catch (const WorkCancelled&) {
        return;  // the earlier page stays, and the user knows why
    } catch (const PageError& error) {
        platform_.warnings.Warn(view_.hWnd(), Form1Window().caption, error.what());
        return;
    } catch (const std::exception& error) {
        // Anything else (memory that runs out) names the folder and its reason rather than
        // ending the program or showing the exception's type.
        platform_.warnings.Warn(
            view_.hWnd(), Form1Window().caption,
            "Cannot write the page into " + folder + ": " + FailureReason(error));
        return;
    }
    platform_.beeper.Beep();
    if (!messages.empty()) {
        platform_.warnings.Warn(view_.hWnd(), Form1Window().caption, MessageList(messages));
    }
}

}  // namespace raravoz::forms
