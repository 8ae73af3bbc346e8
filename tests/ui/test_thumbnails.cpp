// BEGIN with the "Thumbnails" box ticked in the Qt program: the work off the UI thread, the
// progress dialog that appears once it has taken longer than the delay and its Cancel, and the
// page, byte for byte the one raravoz-index -t --lazy --viewer writes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "fakes.h"
#include "forms/progress_text.h"
#include "tests/support/gate.h"
#include "tests/support/temp_dir.h"
#include "ui/form1.h"
#include "ui/platform.h"

namespace raravoz::ui {
namespace {

using namespace std::chrono_literals;
using raravoz::testing::Gate;
using testing::FakePlatform;

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

QProgressDialog* OpenProgress() {
    return qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
}

// The main window over the fakes, with thumbnails offered and ticked, the real background work
// (with the given delay) and a folder of three pictures with an earlier page.
struct Window {
    explicit Window(std::chrono::milliseconds delay) : background(delay) {
        fakes.OfferThumbnails(background);
        fakes.platform.thumbnails->bThumbnails = kTrue;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) dir.Write(name);
        dir.Write("raravoz.htm", "the earlier page");
        fakes.chooser.answer = dir.text();
    }
    std::string Page() const { return ReadFile(dir.path() / "raravoz.htm"); }

    raravoz::testing::TempDir dir;
    QtBackgroundWork background;
    FakePlatform fakes;
    PageOptions options;
    Form1 form{options, fakes.platform};
};

// The dialog is not there before the delay and is after it, counting; its Cancel stops the
// thumbnails at the next picture, and the earlier page stays, without a beep or a message.
TEST(DesktopThumbnails, ProgressAppearsAfterTheDelayAndCancelKeepsTheEarlierPage) {
    Window w(300ms);
    Gate gate;
    w.fakes.thumbnailer.before = [&](std::size_t picture) {
        if (picture == 1) gate.Wait();
    };
    // The window's thread stays free while the work waits: its timers run.
    int ticks = 0;
    bool seenEarly = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (OpenProgress() != nullptr && ticks < 2) seenEarly = true;
    });
    ticker.start(100);
    QElapsedTimer clock;
    qint64 openedAfter = -1;
    QString label;
    testing::WhenOpen<QProgressDialog>([&](QProgressDialog& dialog) {
        openedAfter = clock.elapsed();
        label = dialog.labelText();
        EXPECT_EQ(dialog.windowTitle(), Form1::kCaption);
        auto* cancel = dialog.findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        cancel->click();
        gate.Open();
    });
    clock.start();
    w.form.Command1_Click(Form1::kBegin);
    gate.Open();  // in case the dialog never came

    EXPECT_FALSE(seenEarly);
    EXPECT_GE(openedAfter, 300);
    EXPECT_GE(ticks, 2) << "the window's thread was not free";
    EXPECT_EQ(label, QStringLiteral("Making thumbnails: 1 of 3"));
    EXPECT_EQ(w.Page(), "the earlier page");
    EXPECT_EQ(w.fakes.beeper.beeps, 0);
    EXPECT_TRUE(w.fakes.warnings.shown.empty());
    EXPECT_EQ(OpenProgress(), nullptr) << "the dialog is gone";
}

// The dialog keeps a width that fits the longest count: it no longer grows as the count gains
// digits.
TEST(DesktopThumbnails, ProgressDialogKeepsItsWidthAsTheCountGrows) {
    QtBackgroundWork background(0ms);
    WorkProgress progress;
    Gate shown;
    Gate grown;
    const auto waitForLabel = [](QProgressDialog& dialog, const QString& text) {
        QElapsedTimer clock;
        clock.start();
        while (dialog.labelText() != text && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return dialog.labelText() == text;
    };
    int before = -1;
    int after = -1;
    bool fits = false;
    testing::WhenOpen<QProgressDialog>([&](QProgressDialog& dialog) {
        EXPECT_TRUE(waitForLabel(dialog, QStringLiteral("Making thumbnails: 1 of 3")));
        before = dialog.width();
        const QString widest = QString::fromStdString(forms::WidestProgressText());
        auto* label = dialog.findChild<QLabel*>();
        fits = label != nullptr && label->width() >= label->fontMetrics().horizontalAdvance(widest);
        shown.Open();
        EXPECT_TRUE(
            waitForLabel(dialog, QStringLiteral("Making thumbnails: 123456789 of 9876543210")));
        after = dialog.width();
        grown.Open();
    });
    background.Run(nullptr, "Raravoz", progress, [&] {
        progress.total.store(3);
        progress.done.store(1);
        shown.Wait();
        progress.total.store(9876543210u);
        progress.done.store(123456789);
        grown.Wait();
    });
    EXPECT_GT(before, 0);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(fits);
}

// Work quicker than the delay shows no dialog at all; the page is written and the beep follows.
TEST(DesktopThumbnails, QuickWorkShowsNoDialog) {
    Window w(QtBackgroundWork::kDelay);
    EXPECT_EQ(QtBackgroundWork::kDelay, 1000ms);
    w.fakes.thumbnailer.before = [](std::size_t) { std::this_thread::sleep_for(50ms); };
    bool seen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { seen = seen || OpenProgress() != nullptr; });
    watch.start(10);
    w.form.Command1_Click(Form1::kBegin);
    EXPECT_FALSE(seen);
    EXPECT_NE(w.Page().find("<IMG SRC=\"raravoz-thumbs/c.jpg.jpg\""), std::string::npos)
        << w.Page();
    EXPECT_EQ(w.fakes.beeper.beeps, 1);
}

// A failure on the work's thread reaches the window as a warning, as without thumbnails.
TEST(DesktopThumbnails, FailureOfTheWorkIsWarnedOf) {
    Window w(QtBackgroundWork::kDelay);
    w.fakes.chooser.answer = w.dir.text() + "/no such folder";
    w.form.Command1_Click(Form1::kBegin);
    ASSERT_EQ(w.fakes.warnings.shown.size(), 1u);
    EXPECT_NE(w.fakes.warnings.shown[0].message.find("no such folder"), std::string::npos);
    EXPECT_EQ(w.fakes.beeper.beeps, 0);
}

bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The real thumbnails: the desktop's page is byte for byte the one raravoz-index -t --lazy
// --viewer writes for the same folder.
TEST(DesktopThumbnails, PageIsTheOneOfRaravozIndexWithThumbnailsLazyAndViewer) {
    const std::unique_ptr<Thumbnailer> thumbnailer = MakeThumbnailer();
    if (!thumbnailer) GTEST_SKIP() << "this build has no thumbnails";
    if (!Have("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    raravoz::testing::TempDir dir;
    const std::string pictures = dir.text() + "/pics";
    const std::string draw = "mkdir -p '" + pictures + "' && cd '" + pictures +
                             "' && convert -size 400x300 plasma: 'wide one.jpg' && "
                             "convert -size 90x120 gradient:red-blue b.gif && "
                             "convert -size 640x480 xc:green c.bmp && echo broken > d.jpg";
    ASSERT_EQ(std::system(draw.c_str()), 0);

    FakePlatform fakes;
    QtBackgroundWork background;
    PageOptions options;
    Form1 form(options, fakes.platform);
    fakes.platform.thumbnails = &fakes.offered.emplace(DesktopThumbnails{*thumbnailer, background});
    fakes.platform.thumbnails->bThumbnails = kTrue;
    fakes.chooser.answer = pictures;
    form.Command1_Click(Form1::kBegin);
    const std::filesystem::path page = std::filesystem::path(pictures) / "raravoz.htm";
    const std::string desktop = ReadFile(page);
    EXPECT_NE(desktop.find("raravoz-thumbs/wide one.jpg.jpg"), std::string::npos) << desktop;
    EXPECT_EQ(fakes.beeper.beeps, 1);
    ASSERT_EQ(fakes.warnings.shown.size(), 1u) << "the broken picture is named";
    EXPECT_NE(fakes.warnings.shown[0].message.find("d.jpg"), std::string::npos);

    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "thumbnails made afresh" : "thumbnails kept");
        std::filesystem::remove(page);
        if (fresh) std::filesystem::remove_all(std::filesystem::path(pictures) / "raravoz-thumbs");
        const std::string index =
            std::string(RARAVOZ_INDEX) + " -t --lazy --viewer '" + pictures + "' 2>/dev/null";
        EXPECT_EQ(WEXITSTATUS(std::system(index.c_str())), 1) << "d.jpg has no thumbnail";
        EXPECT_EQ(ReadFile(page), desktop);
    }
}

}  // namespace
}  // namespace raravoz::ui
