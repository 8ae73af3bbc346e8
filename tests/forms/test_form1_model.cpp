// The main window's rules without a toolkit: start-up, the hover state table, the flash, and
// BEGIN and OPTIONS with their outcomes.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "core/page_options.h"
#include "core/path_text.h"
#include "fakes.h"
#include "forms/form1.h"
#include "tests/support/system_call_faults.h"
#include "tests/support/temp_dir.h"
#include "views.h"

namespace raravoz::forms {
namespace {

using testing::FakeForm1View;
using testing::FakePlatform;

using Pictures = std::array<Picture, 2>;
// In these short names B or O is the button and N or H is normal or highlighted, so {BH, ON} reads
// as BEGIN highlighted and OPTIONS normal.
constexpr Picture BN = Picture::BeginNormal;
constexpr Picture BH = Picture::BeginHighlighted;
constexpr Picture ON = Picture::OptionsNormal;
constexpr Picture OH = Picture::OptionsHighlighted;

// A main window over its fakes, already loaded. The form is built from the options, the platform
// and the view, so those members must stay declared above it: C++ constructs members in
// declaration order and destroys them in reverse.
struct MainWindow {
    // The body runs once all members exist, so a test using this struct starts from the state
    // Form_Load leaves, not the one the constructor leaves.
    MainWindow() { form.Form_Load(); }
    // The pair is in the order BEGIN, OPTIONS, the same order as the expected pairs in the hover
    // table and as the view's own record.
    Pictures Shown() const { return {form.Shown(kBegin), form.Shown(kOptions)}; }

    PageOptions options;
    FakePlatform fakes;
    FakeForm1View view;
    Form1 form{options, fakes.platform, view};
};

TEST(Form1StartUp, DefaultsThenCentredAndNothingAskedBeforeLoad) {
    PageOptions options;
    // Both values differ from the defaults, so the test can tell whether the constructor or
    // Form_Load resets the record.
    options.nColumns = 9;
    options.sFilePattern = "*.png";
    FakePlatform fakes;
    FakeForm1View view;
    Form1 form(options, fakes.platform, view);
    EXPECT_EQ(view.centrings, 0);
    EXPECT_EQ(view.pictureRequests, 0);
    // Still 9: building the form leaves the record alone, and the reset belongs to Form_Load.
    EXPECT_EQ(options.nColumns, 9);

    fakes.OfferThumbnails();
    // Ticked after construction and before the load, so the kFalse expected below can come only
    // from Form_Load.
    fakes.platform.thumbnails->bThumbnails = kTrue;
    form.Form_Load();
    // The whole record is compared, so the "*.png" pattern must be back at its default as well as
    // the column count.
    EXPECT_EQ(options, PageOptions{});
    EXPECT_EQ(fakes.platform.thumbnails->bThumbnails, kFalse) << "the box is unticked at start";
    EXPECT_EQ(view.centrings, 1);
    EXPECT_EQ(form.Shown(kBegin), BN);
    EXPECT_EQ(form.Shown(kOptions), ON);
}

// The hover state table as a sequence of events.
enum class Move { Bare, Begin, Options, Other };

// One row of the table: the moves are fed in order to a fresh window, and only the pictures after
// the last move are compared.
struct HoverCase {
    const char* name;
    std::vector<Move> moves;
    Pictures shown;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure output;
// without it a struct like this is printed as raw bytes.
void PrintTo(const HoverCase& c, std::ostream* os) {
    *os << c.name;
}

class HoverTest : public ::testing::TestWithParam<HoverCase> {};

TEST_P(HoverTest, MovesSetThePictures) {
    MainWindow w;
    for (Move move : GetParam().moves) {
        switch (move) {
            case Move::Bare:
                w.form.Form_MouseMove();
                break;
            case Move::Begin:
                w.form.Command1_MouseMove(kBegin);
                break;
            case Move::Options:
                w.form.Command1_MouseMove(kOptions);
                break;
            case Move::Other:
                // Index 2 belongs to neither button, so this move must leave both pictures as they
                // are and must not count as a move over the bare form.
                w.form.Command1_MouseMove(2);
                break;
        }
    }
    EXPECT_EQ(w.Shown(), GetParam().shown);
    // The form's own state and what it told the view are checked apart: a form that changed its
    // state without telling the view would pass the check above and fail here.
    EXPECT_EQ(w.view.pictures, GetParam().shown) << "the view shows the same";
    EXPECT_TRUE(w.view.refreshes.empty()) << "hover asks for no repaint at once";
}

// Moving onto one button does not restore the other; only a move over the bare form does. In
// BeginStraightToOptions the first move gives {BH, ON} and the second {BH, OH}. The lambda at the
// end turns each row's name into the test name, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    StateTable, HoverTest,
    ::testing::Values(HoverCase{"NoMove", {}, {BN, ON}},
                      HoverCase{"OverBegin", {Move::Begin}, {BH, ON}},
                      HoverCase{"OverOptions", {Move::Options}, {BN, OH}},
                      HoverCase{"BeginThenBare", {Move::Begin, Move::Bare}, {BN, ON}},
                      HoverCase{"BeginStraightToOptions", {Move::Begin, Move::Options}, {BH, OH}},
                      HoverCase{"BothThenBare", {Move::Options, Move::Begin, Move::Bare}, {BN, ON}},
                      HoverCase{
                          "OtherIndexChangesNothing", {Move::Options, Move::Other}, {BN, OH}}),
    [](const ::testing::TestParamInfo<HoverCase>& info) { return std::string(info.param.name); });

// Ten repaints at once, normal and highlighted in turn, the other button untouched; the
// clicked button ends highlighted, also after the chooser or the dialog has closed.
TEST(Form1Click, FlashesFiveTimesThenActs) {
    for (int index : {kBegin, kOptions}) {
        SCOPED_TRACE(index);
        MainWindow w;
        // 1 - index turns 0 into 1 and 1 into 0, so this works only while the two button constants
        // are 0 and 1. Highlighting the other button first makes an unwanted reset of it visible.
        w.form.Command1_MouseMove(1 - index);  // the other button keeps its picture
        const Picture other = w.form.Shown(1 - index);

        w.form.Command1_Click(index);

        const Picture normal = index == kBegin ? BN : ON;
        const Picture highlighted = index == kBegin ? BH : OH;
        // The expected repaints, each a snapshot of both pictures. For BEGIN with OPTIONS
        // highlighted this is {BN, OH}, {BH, OH}, five times over, which makes ten entries ending
        // on the highlighted picture.
        std::vector<Pictures> flash;
        for (int i = 0; i < 5; ++i) {
            for (Picture p : {normal, highlighted}) {
                Pictures shown;
                shown[static_cast<std::size_t>(index)] = p;
                shown[static_cast<std::size_t>(1 - index)] = other;
                flash.push_back(shown);
            }
        }
        EXPECT_EQ(w.view.refreshes, flash);
        EXPECT_EQ(w.form.Shown(index), highlighted);
        // One click runs its own action once and the other button's action not at all.
        EXPECT_EQ(w.fakes.chooser.calls, index == kBegin ? 1 : 0);
        EXPECT_EQ(w.view.optionsShown, index == kOptions ? 1 : 0);
    }
}

TEST(Form1Click, OtherIndexesDoNothingAtAll) {
    MainWindow w;
    // -1 and 2 lie just outside the two valid indexes, and 32767 is the largest 16-bit value.
    for (int index : {-1, 2, 32767}) w.form.Command1_Click(index);
    EXPECT_TRUE(w.view.refreshes.empty());
    EXPECT_EQ(w.fakes.chooser.calls, 0);
    EXPECT_EQ(w.view.optionsShown, 0);
}

TEST(Form1Click, OptionsShowsTheDialogEachTime) {
    MainWindow w;
    w.form.Command1_Click(kOptions);
    // The second click must open the dialog again, so nothing may remember that it was already
    // shown.
    w.form.Command1_Click(kOptions);
    EXPECT_EQ(w.view.optionsShown, 2);
}

// ---------------------------------------------------------------------------------------------
// BEGIN's outcomes.

std::string ReadPage(const std::filesystem::path& folder) {
    // Binary mode keeps the CR LF line ends, which the thumbnail test looks for in the page text.
    std::ifstream in(folder / "raravoz.htm", std::ios::binary);
    // A file that cannot be opened yields an empty string rather than an error, so an empty result
    // also stands for "no page was written".
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Form1Begin, WritesThePageOfTheChosenFolderAndBeepsOnce) {
    raravoz::testing::TempDir dir;
    dir.Write("sunset.jpg");
    MainWindow w;
    w.fakes.chooser.answer = dir.text();

    w.form.Command1_Click(kBegin);

    EXPECT_EQ(w.fakes.chooser.owner, w.view.hWnd());
    // Comparing the whole vector also proves that the chooser was opened exactly once.
    EXPECT_EQ(w.fakes.chooser.prompts,
              std::vector<std::string>{"Select the folder containing the images for this page"});
    EXPECT_NE(ReadPage(dir.path()).find("<IMG SRC=\"sunset.jpg\""), std::string::npos);
    EXPECT_EQ(w.fakes.beeper.beeps, 1);
    EXPECT_TRUE(w.fakes.warnings.shown.empty());
}

// A cancel, or a result of nothing but spaces, writes nothing, beeps not and says nothing.
TEST(Form1Begin, EmptyOrSpaceOnlyResultIsACancel) {
    for (const char* answer : {"", " ", "     "}) {
        SCOPED_TRACE(std::string("'") + answer + "'");
        MainWindow w;
        w.fakes.chooser.answer = answer;
        w.form.Command1_Click(kBegin);
        // The chooser was reached, so the silence checked below comes from its answer and not from
        // a click that was ignored.
        EXPECT_EQ(w.fakes.chooser.calls, 1);
        EXPECT_EQ(w.fakes.beeper.beeps, 0);
        EXPECT_TRUE(w.fakes.warnings.shown.empty());
    }
}

#ifndef _WIN32  // Windows drops trailing spaces of a path
TEST(Form1Begin, TrailingSpacesReachTheWriter) {
    raravoz::testing::TempDir dir;
    // Two folders whose names differ only in the trailing spaces. If the path were trimmed, the
    // page would land in "pics" without any error, and only the two reads below would show it.
    std::filesystem::create_directory(dir.path() / "pics  ");
    std::filesystem::create_directory(dir.path() / "pics");
    MainWindow w;
    w.fakes.chooser.answer = TextFromPath(dir.path() / "pics  ");

    w.form.Command1_Click(kBegin);

    EXPECT_FALSE(ReadPage(dir.path() / "pics  ").empty());
    EXPECT_TRUE(ReadPage(dir.path() / "pics").empty());
    EXPECT_EQ(w.fakes.beeper.beeps, 1);
}
#endif

#ifndef _WIN32
// A failure that escapes the writer as another exception shows its reason, never the
// exception's type ("std::bad_alloc").
TEST(Form1Begin, OtherFailureShowsItsReasonAndTheFolder) {
    raravoz::testing::TempDir dir;
    const raravoz::testing::RestoreSystemCalls restore;
    MainWindow w;
    w.fakes.chooser.answer = dir.text();
    // The replacement throws from inside the system call, so the failure reaches the click handler
    // as a C++ exception instead of a return value with errno.
    raravoz::testing::BeforeEachCall<&SystemCalls::openat>(
        [](int, const char*, int, mode_t) -> int { throw std::bad_alloc(); });

    w.form.Command1_Click(kBegin);

    // The real calls return before the checks, so nothing that opens a file from here on meets the
    // throwing replacement.
    Sys() = RealSystemCalls();
    ASSERT_EQ(w.fakes.warnings.shown.size(), 1u);
    // The text expected for std::bad_alloc is the system's message for ENOMEM, put after the
    // folder's name.
    EXPECT_EQ(w.fakes.warnings.shown[0].message,
              "Cannot write the page into " + dir.text() + ": Cannot allocate memory");
    EXPECT_EQ(w.fakes.beeper.beeps, 0);
}
#endif

TEST(Form1Begin, WriterErrorIsShownWithTheCaptionAndNoBeep) {
    raravoz::testing::TempDir dir;
    // The folder is named but not created, which makes the writer fail.
    const std::string missing = TextFromPath(dir.path() / "no such folder");
    MainWindow w;
    w.fakes.chooser.answer = missing;

    w.form.Command1_Click(kBegin);

    ASSERT_EQ(w.fakes.warnings.shown.size(), 1u);
    EXPECT_EQ(w.fakes.warnings.shown[0].owner, w.view.hWnd());
    EXPECT_EQ(w.fakes.warnings.shown[0].title, "Raravoz 1.3");
    EXPECT_NE(w.fakes.warnings.shown[0].message.find(missing), std::string::npos)
        << w.fakes.warnings.shown[0].message;
    EXPECT_EQ(w.fakes.beeper.beeps, 0);
    // The writer must report the missing folder, not create it.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "no such folder"));
}

// ---------------------------------------------------------------------------------------------
// BEGIN with the "Thumbnails" box ticked: the page of the thumbnailer's cells, written on the
// background work; a cancel keeps the earlier page; unticked, the plain page.

struct ThumbnailsWindow : MainWindow {
    // The base class is complete before this body runs, so Form_Load has already happened. That
    // order matters: Form_Load unticks the box, and a tick set earlier would be lost.
    explicit ThumbnailsWindow(std::int16_t ticked = kTrue) {
        fakes.OfferThumbnails();
        fakes.platform.thumbnails->bThumbnails = ticked;
        dir.Write("a.jpg");
        dir.Write("b.gif");
        fakes.chooser.answer = dir.text();
    }
    raravoz::testing::TempDir dir;
};

TEST(Form1Thumbnails, TickedWritesTheThumbnailPageOnTheBackgroundWorkThenBeeps) {
    ThumbnailsWindow w;
    w.form.Command1_Click(kBegin);

    EXPECT_EQ(w.fakes.background.runs, 1);
    EXPECT_EQ(w.fakes.background.owner, w.view.hWnd());
    EXPECT_EQ(w.fakes.background.title, "Raravoz 1.3");
    EXPECT_EQ(w.fakes.thumbnailer.patterns, std::vector<std::string>{w.options.sFilePattern});
    const std::string page = ReadPage(w.dir.path());
    // The page of -t --lazy --viewer: the larger view comes with the thumbnails.
    EXPECT_NE(page.find("<TD><A HREF=\"a.jpg\"><IMG SRC=\"raravoz-thumbs/a.jpg.jpg\" ALT=\"a.jpg\" "
                        "HEIGHT= 10 WIDTH= 20 ALIGN=MIDDLE BORDER=0 LOADING=LAZY></A></TD>\r\n"),
              std::string::npos)
        << page;
    EXPECT_TRUE(page.starts_with("<HTML LANG=\"en\">")) << page;
    EXPECT_NE(page.find("<SCRIPT>"), std::string::npos);
    EXPECT_EQ(w.fakes.beeper.beeps, 1);
    EXPECT_TRUE(w.fakes.warnings.shown.empty());
}

TEST(Form1Thumbnails, UntickedWritesThePlainPageAsWithoutThumbnails) {
    ThumbnailsWindow w(kFalse);
    w.form.Command1_Click(kBegin);
    EXPECT_EQ(w.fakes.background.runs, 0);
    EXPECT_TRUE(w.fakes.thumbnailer.patterns.empty());
    // The text must be read now, because the plain window below writes its page into the same
    // folder and replaces this one.
    const std::string page = ReadPage(w.dir.path());

    MainWindow plain;
    plain.fakes.chooser.answer = w.dir.text();
    plain.form.Command1_Click(kBegin);
    EXPECT_EQ(page, ReadPage(w.dir.path()));
    EXPECT_EQ(page.find("LOADING"), std::string::npos);
    EXPECT_EQ(w.fakes.beeper.beeps, 1);
}

TEST(Form1Thumbnails, CancelKeepsTheEarlierPageWithoutBeepOrMessage) {
    ThumbnailsWindow w;
    w.dir.Write("raravoz.htm", "the earlier page");
    w.fakes.background.cancelled = true;
    w.form.Command1_Click(kBegin);

    EXPECT_EQ(w.fakes.background.runs, 1);
    EXPECT_EQ(ReadPage(w.dir.path()), "the earlier page");
    std::vector<std::string> left;
    // The order of directory entries is unspecified, hence the sort before the comparison. The
    // list also covers folders, so a leftover thumbnail folder would fail the test as well.
    for (const auto& entry : std::filesystem::directory_iterator(w.dir.path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.jpg", "b.gif", "raravoz.htm"}))
        << "no temporary file is left";
    EXPECT_EQ(w.fakes.beeper.beeps, 0);
    EXPECT_TRUE(w.fakes.warnings.shown.empty());
}

// Pictures left without a thumbnail: the page is written and the beep sounds, then one warning
// names them, ten at most and the count of the rest.
TEST(Form1Thumbnails, PicturesWithoutThumbnailsAreNamedAfterTheBeep) {
    // One message, exactly the limit of ten, and two beyond it.
    for (const std::size_t count : {1u, 10u, 12u}) {
        SCOPED_TRACE(count);
        ThumbnailsWindow w;
        for (std::size_t i = 0; i < count; ++i) {
            w.fakes.thumbnailer.messages.push_back("Cannot make a thumbnail of 'p" +
                                                   std::to_string(i) + ".jpg': bad");
        }
        w.form.Command1_Click(kBegin);
        EXPECT_EQ(w.fakes.beeper.beeps, 1);
        ASSERT_EQ(w.fakes.warnings.shown.size(), 1u);
        const std::string& message = w.fakes.warnings.shown[0].message;
        EXPECT_EQ(w.fakes.warnings.shown[0].title, "Raravoz 1.3");
        EXPECT_EQ(message.starts_with("Cannot make a thumbnail of 'p0.jpg': bad"), true) << message;
        // Lines are counted as newlines plus one: 1 message gives 1 line, 10 give 10, and 12 give
        // ten names and the closing count, 11 lines.
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n') + 1,
                  static_cast<long>(std::min<std::size_t>(count, 10) + (count > 10 ? 1 : 0)))
            << message;
        // With 12 messages 12 - 10 = 2 remain. For 1 and 10 the closing line must be absent.
        EXPECT_EQ(message.ends_with("... and 2 more."), count == 12) << message;
        // Messages about some pictures do not keep the others out of the page: a.jpg still has its
        // thumbnail cell.
        EXPECT_NE(ReadPage(w.dir.path()).find("raravoz-thumbs/a.jpg.jpg"), std::string::npos);
    }
}

TEST(Form1Thumbnails, WriterErrorIsShownWithNoBeep) {
    ThumbnailsWindow w;
    // Replaces the folder the constructor had set as the chooser's answer.
    w.fakes.chooser.answer = TextFromPath(w.dir.path() / "no such folder");
    w.form.Command1_Click(kBegin);
    ASSERT_EQ(w.fakes.warnings.shown.size(), 1u);
    EXPECT_NE(w.fakes.warnings.shown[0].message.find("no such folder"), std::string::npos);
    EXPECT_EQ(w.fakes.beeper.beeps, 0);
    EXPECT_TRUE(w.fakes.thumbnailer.patterns.empty()) << "the folder is listed first";
}

}  // namespace
}  // namespace raravoz::forms
