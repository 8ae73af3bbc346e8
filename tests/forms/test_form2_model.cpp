// The options dialog's rules without a toolkit: what it shows at opening, the enabling rules,
// the colour and picture choosers, and the commit with its refusals.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/page_options.h"
#include "fakes.h"
#include "forms/form2.h"
#include "views.h"

namespace raravoz::forms {
namespace {

using testing::FakeDlg1;
using testing::FakeForm2View;
using testing::FakePlatform;

using States = std::array<ControlState, kControlCount>;

// The state of all controls as the Row table designs them. Tests take this as the starting point
// and change only what they expect to differ.
States Design() {
    States s;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const ControlRow& row = Row(static_cast<Control>(i));
        // The braces fill text, ticked and enabled in that order; the shorter {"120", false, true}
        // in the tables below relies on the same order.
        s[i] = {row.design, row.ticked, row.enabled};
    }
    return s;
}

// The enum value serves as the array index. at() checks it, so a value outside the array throws
// std::out_of_range instead of touching other memory.
ControlState& In(States& s, Control c) {
    return s.at(static_cast<std::size_t>(c));
}

// Reads the model through its public State, independently of what the view was told, so that the
// two can be compared with each other.
States Shown(const Form2& dlg) {
    States s;
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = dlg.State(static_cast<Control>(i));
    return s;
}

// Names the controls that differ, for a readable failure.
std::string Differences(const States& got, const States& expected) {
    // Stays empty when all controls agree, so comparing the result with "" checks the complete
    // state, and a failure lists just the controls that differ.
    std::string out;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] == expected[i]) continue;
        out += std::string(Row(static_cast<Control>(i)).name) + ": '" + got[i].text + "' " +
               (got[i].ticked ? "ticked " : "") + (got[i].enabled ? "enabled" : "disabled") +
               ", expected '" + expected[i].text + "' " + (expected[i].ticked ? "ticked " : "") +
               (expected[i].enabled ? "enabled" : "disabled") + "; ";
    }
    return out;
}

// A dialog over its fakes, opened.
struct Opened {
    // The options belong to the caller and must outlive this object, since the dialog writes into
    // them when it commits. The dialog is built from the fakes and the view, so it must stay
    // declared after them.
    explicit Opened(PageOptions& options) : dlg(options, fakes.platform, view) { dlg.Form_Load(); }
    // The user's change, as the view reports it.
    // The user's change shows in the view first, then the view reports it.
    void Tick(Control box, bool ticked) {
        // Only a check box gets the tick in the view; the report goes to the model for any kind of
        // control. This lets a test send a report the model has to ignore. ExpectViewAgrees counts
        // on the view already holding the user's change.
        if (Row(box).kind == ControlKind::CheckBox) view.At(box).ticked = ticked;
        dlg.TickChanged(box, ticked);
    }
    void Type(Control box, const std::string& text) {
        if (Row(box).kind == ControlKind::TextBox) view.At(box).text = text;
        dlg.TextChanged(box, text);
    }
    // The view was told of every change the model made (and the user's own changes are
    // already in it).
    void ExpectViewAgrees() {
        // Here "got" is the view and "expected" is the model, which is how to read a failure
        // message from this check.
        States mirrored = view.shown;
        EXPECT_EQ(Differences(mirrored, Shown(dlg)), "");
    }

    FakePlatform fakes;
    FakeForm2View view;
    Form2 dlg;
};

// ---------------------------------------------------------------------------------------------
// Opening: LoadOptions for a table of records.

struct LoadCase {
    // One record and what the dialog shows for it. The second function edits a copy of the design
    // states, so a row lists only the differences and an empty function means "exactly as
    // designed".
    const char* name;
    std::function<void(PageOptions&)> record;
    std::function<void(States&)> shown;  // changes from the design state
    // The control that gets the focus at opening; rows that leave it out expect Check1.
    Control focus = Control::Check1;
};

// The functions in the row have no readable form, so the name is what identifies it in a failure.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadOptionsTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadOptionsTest, ShowsTheRecord) {
    PageOptions options;
    GetParam().record(options);
    // Copied before the dialog exists, so the final comparison covers both its constructor and
    // Form_Load.
    const PageOptions before = options;
    FakePlatform fakes;
    FakeForm2View view;
    Form2 dlg(options, fakes.platform, view);
    // The record has no effect on the model until Form_Load, even when it holds other values.
    EXPECT_EQ(Differences(Shown(dlg), Design()), "") << "a new model holds the design values";
    EXPECT_EQ(view.centrings, 0);
    dlg.Form_Load();

    States expected = Design();
    GetParam().shown(expected);
    EXPECT_EQ(Differences(Shown(dlg), expected), "");
    EXPECT_EQ(Differences(view.shown, expected), "") << "the view shows it too";
    // Comparing the whole vector means one request for the focus and no more.
    EXPECT_EQ(view.focused, std::vector<Control>{GetParam().focus});
    EXPECT_EQ(view.centrings, 1);
    EXPECT_EQ(options, before) << "opening must not change the options";
}

INSTANTIATE_TEST_SUITE_P(
    Records, LoadOptionsTest,
    ::testing::Values(
        // The first opening after start: the design values and the focus on Check1.
        LoadCase{"Defaults", [](PageOptions&) {}, [](States&) {}},
        LoadCase{"SizesSet",
                 [](PageOptions& o) {
                     // With the sizes switched on, both boxes are enabled and the focus goes to
                     // the height box instead of Check1.
                     o.bSpecifySize = kTrue;
                     o.nImageHeight = 120;
                     o.nImageWidth = 80;
                 },
                 [](States& s) {
                     In(s, Control::Check1).ticked = true;
                     // Height is Text1_1 and width is Text1_0, so the control numbers run against
                     // the order in which the two are handled elsewhere. A swap would show here,
                     // since 120 and 80 differ.
                     In(s, Control::Text1_1) = {"120", false, true};
                     In(s, Control::Text1_0) = {"80", false, true};
                 },
                 Control::Text1_1},
        // After a close without sizes: the zeros show in the disabled boxes.
        LoadCase{
            "SizesZeroNotSet", [](PageOptions& o) { o.nImageHeight = o.nImageWidth = 0; },
            [](States& s) { In(s, Control::Text1_1).text = In(s, Control::Text1_0).text = "0"; }},
        LoadCase{"BorderSet", [](PageOptions& o) { o.nBorder = 3; },
                 [](States& s) {
                     // The record has no flag for the border: the tick follows from a border width
                     // other than zero, as the row with -7 shows too.
                     In(s, Control::Check4).ticked = true;
                     In(s, Control::Text1_3) = {"3", false, true};
                 }},
        LoadCase{"NegativeNumbers",
                 [](PageOptions& o) {
                     o.nColumns = -2;
                     o.nBorder = -7;
                     // The lowest 16-bit value, which must appear with its sign and all its
                     // digits.
                     o.nImageHeight = -32768;
                 },
                 [](States& s) {
                     In(s, Control::Text1_4).text = "-2";
                     In(s, Control::Check4).ticked = true;
                     In(s, Control::Text1_3) = {"-7", false, true};
                     // Only the text changes. The sizes are not switched on in this record, so the
                     // box shows the number but stays disabled.
                     In(s, Control::Text1_1).text = "-32768";
                 }},
        LoadCase{"CentringOff", [](PageOptions& o) { o.bCenterTable = 0; },
                 [](States& s) { In(s, Control::Check5).ticked = false; }},
        LoadCase{"CentringOtherNonZero", [](PageOptions& o) { o.bCenterTable = 5; },
                 [](States&) {}},
        LoadCase{"ShowFilenamesAnyNonZero", [](PageOptions& o) { o.bShowFilenames = 1; },
                 [](States& s) { In(s, Control::Check6).ticked = true; }},
        LoadCase{"BackgroundPicture",
                 [](PageOptions& o) { o.sBackPicture = "/home/ann/my pics/Grüße.gif"; },
                 [](States& s) {
                     // A path in the record ticks Check3, and the tick enables both the path box
                     // and the button that opens the picture chooser.
                     In(s, Control::Check3).ticked = true;
                     In(s, Control::Text3) = {"/home/ann/my pics/Grüße.gif", false, true};
                     In(s, Control::Command1).enabled = true;
                 }},
        LoadCase{"Colours",
                 [](PageOptions& o) {
                     o.sBackColor = "FF8000";
                     o.sTextColor = "000080";
                 },
                 [](States& s) {
                     // The caption is rebuilt with the colour's six hexadecimal digits in the
                     // parentheses.
                     In(s, Control::Label2_0).text = "Background Color (FF8000)";
                     In(s, Control::Label2_1).text = "Text Color (000080)";
                 }},
        // An empty colour text leaves the design caption.
        LoadCase{"EmptyColourTexts", [](PageOptions& o) { o.sBackColor = o.sTextColor = ""; },
                 [](States&) {}},
        // The file-type boxes always open as designed, whatever the pattern list holds.
        LoadCase{"PatternListIgnored", [](PageOptions& o) { o.sFilePattern = "*.png"; },
                 [](States&) {}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Enabling rules.

TEST(Form2EnablingRules, EachBoxGovernsItsControlsOnly) {
    PageOptions options;
    Opened o(options);
    // Both texts are set before the boxes that govern them are clicked on and off, so the checks
    // at the end can show that the texts survive.
    o.Type(Control::Text1_1, "12");
    o.Type(Control::Text2, "*.png");

    // Each box with what a change to it may change: its own state and the controls it governs.
    struct Rule {
        // An empty list of governed controls means that a click may change nothing but the box's
        // own tick.
        Control box;
        std::vector<Control> governed;
    };
    const std::vector<Rule> rules = {
        {Control::Check1, {Control::Text1_1, Control::Text1_0}},
        {Control::Check2_3, {Control::Text2}},
        {Control::Check3, {Control::Text3, Control::Command1}},
        {Control::Check4, {Control::Text1_3}},
        {Control::Check2_0, {}},
        {Control::Check2_1, {}},
        {Control::Check2_2, {}},
        {Control::Check5, {}},
        {Control::Check6, {}},
    };
    for (const Rule& rule : rules) {
        // Two clicks turn the box over and back, so enabling and disabling are both tested
        // whichever state the box is designed in.
        for (int click = 0; click < 2; ++click) {
            // Taken afresh from the model before each click and then edited only where the rule
            // allows, so a change to any other control shows up as a difference.
            States expected = Shown(o.dlg);
            const bool on = !o.dlg.Ticked(rule.box);
            o.Tick(rule.box, on);
            In(expected, rule.box).ticked = on;
            // A governed control is enabled exactly when its box is ticked.
            for (Control c : rule.governed) In(expected, c).enabled = on;
            EXPECT_EQ(Differences(Shown(o.dlg), expected), "")
                << Row(rule.box).name << " click " << click;
            o.ExpectViewAgrees();
        }
    }
    // Disabling a box never clears its text.
    EXPECT_EQ(o.dlg.Text(Control::Text1_1), "12");
    EXPECT_EQ(o.dlg.Text(Control::Text2), "*.png");
}

TEST(Form2EnablingRules, ReportsOfWhatIsShownAlreadyChangeNothing) {
    PageOptions options;
    Opened o(options);
    // The three reports below differ in why they are ignored: the first repeats a state already
    // held, and the other two name a control of the wrong kind.
    const States before = Shown(o.dlg);
    o.Tick(Control::Check5, true);                      // ticked at design
    o.Tick(Control::Text1_1, true);                     // not a check box
    o.Type(Control::Label2_0, "Background Color (x)");  // not a text box
    EXPECT_EQ(Differences(Shown(o.dlg), before), "");
}

// ---------------------------------------------------------------------------------------------
// The colour chooser.

TEST(Form2Colours, ChosenColourIsStoredAtOnceAndShown) {
    PageOptions options;
    Opened o(options);
    // One answer for each opening of the chooser, in order. Red is in the lowest byte and blue in
    // the highest, the reverse of the stored text: 0x0080FF has the bytes FF, 80, 00 from the low
    // end and becomes "FF8000".
    o.fakes.dlg1.colors = {std::uint32_t{0x0000FF}, std::uint32_t{0x000000},
                           std::uint32_t{0x0080FF}};

    o.dlg.Command2_Click(kBackColor);  // red: red in the lowest byte
    // The record already holds the colour although the dialog is still open; colours do not wait
    // for the commit as the other values do.
    EXPECT_EQ(options.sBackColor, "FF0000");
    EXPECT_EQ(o.dlg.Text(Control::Label2_0), "Background Color (FF0000)");
    o.dlg.Command2_Click(kTextColor);  // black: six zeros
    EXPECT_EQ(options.sTextColor, "000000");
    EXPECT_EQ(o.dlg.Text(Control::Label2_1), "Text Color (000000)");
    o.dlg.Command2_Click(kTextColor);
    EXPECT_EQ(options.sTextColor, "FF8000");
    EXPECT_EQ(options.sBackColor, "FF0000");
    EXPECT_EQ(o.fakes.dlg1.owners,
              std::vector<WindowHandle>(3, o.view.hWnd()));  // modal to the dialog
    o.ExpectViewAgrees();

    // The commit leaves the colours as chosen.
    ASSERT_TRUE(o.dlg.Form_QueryUnload());
    // The commit rewrites much of the record, so it has to leave these two fields out.
    EXPECT_EQ(options.sBackColor, "FF0000");
    EXPECT_EQ(options.sTextColor, "FF8000");
}

TEST(Form2Colours, AnyFailureAfterAnEarlierChoiceGivesDefault) {
    // A cancel and any other failure must end the same way, so the same steps run for both.
    for (const FakeDlg1::ColorOutcome failure :
         {FakeDlg1::ColorOutcome{FakeDlg1::Cancel{}},
          FakeDlg1::ColorOutcome{FakeDlg1::OtherFailure{}}}) {
        PageOptions options;
        // A colour other than "default", so that an unwanted reset of it would be seen.
        options.sBackColor = "00FF00";
        Opened o(options);
        // 0x800000 has only its blue byte set and so becomes "000080". The second opening then
        // fails.
        o.fakes.dlg1.colors = {std::uint32_t{0x800000}, failure};

        o.dlg.Command2_Click(kTextColor);
        EXPECT_EQ(options.sTextColor, "000080");
        o.dlg.Command2_Click(kTextColor);
        // The failed chooser does not keep the earlier "000080"; it sets this colour back to
        // "default".
        EXPECT_EQ(options.sTextColor, "default");
        EXPECT_EQ(o.dlg.Text(Control::Label2_1), "Text Color (default)");
        EXPECT_EQ(options.sBackColor, "00FF00") << "the other colour stays";
        EXPECT_EQ(o.fakes.dlg1.colorShows, 2);
        o.ExpectViewAgrees();
    }
}

// Looking at the colour and pressing OK keeps it: the chooser opens at the current colour, and
// at white while the colour is "default".
TEST(Form2Colours, ChooserOpensAtTheCurrentColour) {
    PageOptions options;
    options.sBackColor = "FF8000";
    Opened o(options);
    // 0x563412 has the bytes 12, 34, 56 from the low end, which gives the text "123456".
    o.fakes.dlg1.colors = {std::uint32_t{0x563412}, FakeDlg1::Cancel{}, std::uint32_t{0x000080}};

    o.dlg.Command2_Click(kBackColor);  // opens at FF8000, chooses 123456
    o.dlg.Command2_Click(kTextColor);  // opens at white, is cancelled
    o.dlg.Command2_Click(kBackColor);  // opens at 123456
    // The stored text is turned back into the chooser's byte order: "FF8000" opens at 0x0080FF.
    // The last value shows that an opening starts from the colour chosen just before, not from the
    // one the dialog was loaded with.
    EXPECT_EQ(o.fakes.dlg1.openedAt, (std::vector<std::uint32_t>{0x0080FF, 0xFFFFFF, 0x563412}));
    EXPECT_EQ(options.sBackColor, "800000");
    EXPECT_EQ(options.sTextColor, "default");
}

// Each colour chooser is described by its colour caption, at opening and after every choice.
TEST(Form2Colours, ChoosersAreDescribedByTheirCaptions) {
    PageOptions options;
    options.sTextColor = "00FF00";
    Opened o(options);
    const auto described = [&o](int Index) {
        return o.view.descriptions.at(static_cast<std::size_t>(Command2(Index)));
    };
    EXPECT_EQ(described(kBackColor), "Background Color (default)");
    EXPECT_EQ(described(kTextColor), "Text Color (00FF00)");
    o.fakes.dlg1.colors = {std::uint32_t{0x0000FF}, FakeDlg1::Cancel{}};
    o.dlg.Command2_Click(kBackColor);
    EXPECT_EQ(described(kBackColor), "Background Color (FF0000)");
    o.dlg.Command2_Click(kTextColor);
    EXPECT_EQ(described(kTextColor), "Text Color (default)");
    for (std::size_t i = 0; i < o.view.descriptions.size(); ++i) {
        const auto c = static_cast<Control>(i);
        if (c != Command2(kBackColor) && c != Command2(kTextColor)) {
            EXPECT_EQ(o.view.descriptions[i], "") << Row(c).name;
        }
    }
}

TEST(Form2Colours, OtherIndexesDoNothing) {
    PageOptions options;
    Opened o(options);
    // The two neighbours of the valid indexes and the largest value of the 16-bit parameter.
    for (std::int16_t index : {-1, 2, 32767}) o.dlg.Command2_Click(index);
    EXPECT_EQ(o.fakes.dlg1.colorShows, 0);
    EXPECT_EQ(options, PageOptions{});
}

// ---------------------------------------------------------------------------------------------
// The background picture chooser.

TEST(Form2Picture, ChosenPathGoesIntoTheBoxAndCancelOrFailureKeepsIt) {
    PageOptions options;
    Opened o(options);
    // The first click gets a path, the second a cancel and the third a failure. Unlike a colour,
    // the path survives the last two.
    o.fakes.dlg1.files = {std::string("/home/ann/back.gif"), FakeDlg1::Cancel{},
                          FakeDlg1::OtherFailure{}};
    // Without this tick the commit at the end would drop the path, since it keeps the text only
    // while Check3 is ticked.
    o.Tick(Control::Check3, true);

    o.dlg.Command1_Click();
    EXPECT_EQ(o.dlg.Text(Control::Text3), "/home/ann/back.gif");
    EXPECT_TRUE(options.sBackPicture.empty()) << "only the commit stores the path";
    o.dlg.Command1_Click();
    o.dlg.Command1_Click();
    EXPECT_EQ(o.dlg.Text(Control::Text3), "/home/ann/back.gif");
    // All three clicks reached the chooser, so the path was kept by the way its answers were
    // handled and not because later clicks did nothing.
    EXPECT_EQ(o.fakes.dlg1.openShows, 3);
    o.ExpectViewAgrees();

    ASSERT_TRUE(o.dlg.Form_QueryUnload());
    EXPECT_EQ(options.sBackPicture, "/home/ann/back.gif");
}

// ---------------------------------------------------------------------------------------------
// The commit, for a table of control states.

// The record the commit starts from: colours set, so the table shows the commit leaves them.
PageOptions StartRecord() {
    PageOptions o;
    o.sBackColor = "FF0000";
    o.sTextColor = "000080";
    return o;
}

// What a close without changes leaves: the rebuilt pattern list and no sizes.
PageOptions AfterPlainClose() {
    PageOptions o = StartRecord();
    // Each ticked file type adds its patterns with a semicolon in front, so a list without a
    // pattern of the user's own begins with one. JPEG adds two patterns.
    o.sFilePattern = ";*.gif;*.bmp;*.jpg;*.jpeg";
    // Check1 is not ticked here, and a commit without it stores zero for both sizes.
    o.nImageHeight = 0;
    o.nImageWidth = 0;
    return o;
}

struct CommitCase {
    const char* name;
    // The first function acts as the user on an opened dialog. The second edits the record that a
    // plain close leaves, so a row lists only the effect of those actions.
    std::function<void(Opened&)> set;
    std::function<void(PageOptions&)> committed;  // changes from AfterPlainClose
};

void PrintTo(const CommitCase& c, std::ostream* os) {
    *os << c.name;
}

// Ticks only the given file types; the pattern box gets the text.
void FileTypes(Opened& o, bool gif, bool jpeg, bool bitmap, bool other, const char* text = "") {
    // The arguments run GIF, JPEG, bitmap, while the pattern list puts bitmap before JPEG. Mind
    // the order when adding a row, since the compiler cannot tell one bool from another.
    o.Tick(Check2(kGif), gif);
    o.Tick(Check2(kJpeg), jpeg);
    o.Tick(Check2(kBitmap), bitmap);
    o.Tick(Check2(kOther), other);
    // The text is set even when the "other" box is unticked, which lets a row show that the commit
    // then ignores it.
    o.Type(Control::Text2, text);
}

class CommitTest : public ::testing::TestWithParam<CommitCase> {};

TEST_P(CommitTest, CopiesTheControlsIntoTheRecord) {
    PageOptions options = StartRecord();
    Opened o(options);
    GetParam().set(o);

    ASSERT_TRUE(o.dlg.Form_QueryUnload());
    PageOptions expected = AfterPlainClose();
    GetParam().committed(expected);
    // Compared before the whole record, so that a wrong pattern list is reported on its own.
    EXPECT_EQ(options.sFilePattern, expected.sFilePattern);
    EXPECT_EQ(options, expected);
    // An accepted close shows no warning and selects no box.
    EXPECT_TRUE(o.fakes.warnings.shown.empty());
    EXPECT_TRUE(o.view.selected.empty());
}

// The user's own patterns come first, trimmed of spaces and then of one trailing semicolon. "
// *.png;  " becomes "*.png;" and then "*.png", and GIF adds ";*.gif", giving "*.png;*.gif".
// "*.png;;" loses just one semicolon, so the result holds two in a row. A lone ";" leaves nothing,
// and the list is empty.
INSTANTIATE_TEST_SUITE_P(
    ControlStates, CommitTest,
    ::testing::Values(
        CommitCase{"NothingChanged", [](Opened&) {}, [](PageOptions&) {}},
        CommitCase{"NoFileTypes", [](Opened& o) { FileTypes(o, false, false, false, false); },
                   [](PageOptions& o) { o.sFilePattern = ""; }},
        CommitCase{"BitmapAndJpegInFixedOrder",
                   [](Opened& o) { FileTypes(o, false, true, true, false); },
                   [](PageOptions& o) { o.sFilePattern = ";*.bmp;*.jpg;*.jpeg"; }},
        CommitCase{"OtherTrimmedWithOneSemicolonDropped",
                   [](Opened& o) { FileTypes(o, true, false, false, true, "  *.png;  "); },
                   [](PageOptions& o) { o.sFilePattern = "*.png;*.gif"; }},
        CommitCase{"OtherWithTwoSemicolonsKeepsOne",
                   [](Opened& o) { FileTypes(o, true, false, false, true, "*.png;;"); },
                   [](PageOptions& o) { o.sFilePattern = "*.png;;*.gif"; }},
        CommitCase{
            "OtherWithAllTypes",
            [](Opened& o) { FileTypes(o, true, true, true, true, "*.png; *.tif"); },
            [](PageOptions& o) { o.sFilePattern = "*.png; *.tif;*.gif;*.bmp;*.jpg;*.jpeg"; }},
        CommitCase{"OtherSpacesOnly",
                   [](Opened& o) { FileTypes(o, false, false, false, true, "   "); },
                   [](PageOptions& o) { o.sFilePattern = ""; }},
        CommitCase{"OtherSemicolonOnly",
                   [](Opened& o) { FileTypes(o, false, false, false, true, ";"); },
                   [](PageOptions& o) { o.sFilePattern = ""; }},
        // Only spaces are trimmed: a tab is part of the pattern.
        CommitCase{"OtherKeepsTabs",
                   [](Opened& o) { FileTypes(o, false, false, false, true, "\t*.png "); },
                   [](PageOptions& o) { o.sFilePattern = "\t*.png"; }},
        CommitCase{"OtherUntickedIgnoresItsText",
                   [](Opened& o) { FileTypes(o, true, true, true, false, "*.png"); },
                   [](PageOptions&) {}},
        CommitCase{"SizesHeightLeftWidthRight",
                   [](Opened& o) {
                       // The tick must come along with the numbers, because the commit reads the
                       // size boxes only while Check1 is ticked.
                       o.Tick(Control::Check1, true);
                       o.Type(Text1(kHeight), "120");
                       o.Type(Text1(kWidth), "80");
                   },
                   [](PageOptions& o) {
                       o.bSpecifySize = kTrue;
                       o.nImageHeight = 120;
                       o.nImageWidth = 80;
                   }},
        CommitCase{"SizesWithSignsAndSpaces",
                   [](Opened& o) {
                       o.Tick(Control::Check1, true);
                       // Spaces around the number and a leading plus sign are accepted, so " +7 "
                       // is stored as 7. The width beside it is the lowest value the box takes.
                       o.Type(Text1(kHeight), " +7 ");
                       o.Type(Text1(kWidth), "-32768");
                   },
                   [](PageOptions& o) {
                       o.bSpecifySize = kTrue;
                       o.nImageHeight = 7;
                       o.nImageWidth = -32768;
                   }},
        // Unticked boxes are not read, so even text that is not a number goes through.
        CommitCase{"SizesUntickedNotRead",
                   [](Opened& o) {
                       o.Type(Text1(kHeight), "abc");
                       o.Type(Text1(kWidth), "");
                   },
                   [](PageOptions&) {}},
        CommitCase{"BorderUnticked", [](Opened& o) { o.Type(Text1(kBorderWidth), "5"); },
                   [](PageOptions&) {}},
        CommitCase{"BorderTicked",
                   [](Opened& o) {
                       o.Tick(Control::Check4, true);
                       // The border width takes negative numbers, unlike the number of columns,
                       // which must be at least 1.
                       o.Type(Text1(kBorderWidth), "-2");
                   },
                   [](PageOptions& o) { o.nBorder = -2; }},
        CommitCase{"PictureUntickedLosesPath",
                   [](Opened& o) { o.Type(Control::Text3, "/home/ann/back.gif"); },
                   [](PageOptions&) {}},
        CommitCase{"PicturePathKeptWithSpaces",
                   [](Opened& o) {
                       o.Tick(Control::Check3, true);
                       // The spaces at both ends must reach the record: a path is stored as typed,
                       // whereas the pattern text above is trimmed.
                       o.Type(Control::Text3, " /home/ann/my pics/Grüße.gif ");
                   },
                   [](PageOptions& o) { o.sBackPicture = " /home/ann/my pics/Grüße.gif "; }},
        CommitCase{"ColumnsCentringFilenames",
                   [](Opened& o) {
                       // The column box has no check box that governs it, so the commit reads it
                       // on every close.
                       o.Type(Text1(kColumns), "12");
                       o.Tick(Control::Check5, false);
                       o.Tick(Control::Check6, true);
                   },
                   [](PageOptions& o) {
                       o.nColumns = 12;
                       // This row unticks the centring and ticks the filenames, so a commit that
                       // mixed up the two flags would fail.
                       o.bCenterTable = kFalse;
                       o.bShowFilenames = kTrue;
                   }}),
    [](const ::testing::TestParamInfo<CommitCase>& info) { return std::string(info.param.name); });

// Flags come back as -1 whatever non-zero value they held, and a path survives the round trip.
TEST(Form2Commit, ReopeningShowsWhatWasCommitted) {
    PageOptions options;
    // 5 and 3 count as true when the dialog opens. The commit writes a flag from the box's tick,
    // so the original number is not kept.
    options.bCenterTable = 5;
    options.bShowFilenames = 3;
    options.sBackPicture = "/home/ann/Grüße.gif";
    {
        // The inner scope ends the first dialog before the second opens, so whatever the second
        // shows has come through the record.
        Opened o(options);
        ASSERT_TRUE(o.dlg.Form_QueryUnload());
    }
    EXPECT_EQ(options.bCenterTable, kTrue);
    EXPECT_EQ(options.bShowFilenames, kTrue);
    EXPECT_EQ(options.sBackPicture, "/home/ann/Grüße.gif");

    Opened again(options);
    // The first close stored zero for both sizes, and the new dialog shows those zeros in place of
    // the design texts.
    EXPECT_EQ(again.dlg.Text(Text1(kHeight)), "0");
    EXPECT_EQ(again.dlg.Text(Text1(kWidth)), "0");
    EXPECT_EQ(again.dlg.Text(Control::Text3), "/home/ann/Grüße.gif");
}

// ---------------------------------------------------------------------------------------------
// Refused closes: a bad number in a box the commit reads.

struct BadNumberCase {
    // One bad entry: what the user types, the box the refusal points at and the exact text of the
    // warning.
    const char* name;
    std::function<void(Opened&)> set;
    Control box;  // the box that gets the focus with its text selected
    const char* message;
};

void PrintTo(const BadNumberCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedCloseTest : public ::testing::TestWithParam<BadNumberCase> {};

TEST_P(RefusedCloseTest, KeepsTheRecordAndNamesTheBox) {
    PageOptions options = StartRecord();
    // Neither value would survive a commit: the column box would be written back, and the height
    // would become 0 with Check1 unticked. A refused close must therefore leave 6 and 33 in place.
    options.nColumns = 6;
    options.nImageHeight = 33;
    const PageOptions before = options;
    Opened o(options);
    // Everything else changed as well, so a half-run commit would show.
    FileTypes(o, false, false, false, true, "*.png");
    o.Tick(Control::Check5, false);
    o.Tick(Control::Check3, true);
    o.Type(Control::Text3, "/x.gif");
    // Runs last, after the valid changes, so the dialog holds good and bad input together when it
    // is closed.
    GetParam().set(o);

    EXPECT_FALSE(o.dlg.Form_QueryUnload());
    // Nothing at all may be stored, so the commit has to check its numbers before it writes the
    // first field.
    EXPECT_EQ(options, before);
    // One warning for one attempt, even in the row where two boxes are wrong.
    ASSERT_EQ(o.fakes.warnings.shown.size(), 1u);
    EXPECT_EQ(o.fakes.warnings.shown[0].title, "Options:");
    EXPECT_EQ(o.fakes.warnings.shown[0].owner, o.view.hWnd());
    EXPECT_EQ(o.fakes.warnings.shown[0].message, GetParam().message);
    // The box that holds the bad number is the only one selected, ready to be typed over.
    EXPECT_EQ(o.view.selected, std::vector<Control>{GetParam().box});

    // Once the numbers are mended the close goes ahead.
    for (int i : {kWidth, kHeight, kBorderWidth, kColumns}) o.Type(Text1(i), "9");
    // All four number boxes now hold 9, and the same dialog accepts the close, so a refusal leaves
    // it usable.
    EXPECT_TRUE(o.dlg.Form_QueryUnload());
    EXPECT_EQ(options.nColumns, 9);
    // The pattern was entered before the refused close, so the dialog kept the user's other
    // changes while the record stayed untouched.
    EXPECT_EQ(options.sFilePattern, "*.png");
    // Still the one warning from the refusal; the second close adds none.
    EXPECT_EQ(o.fakes.warnings.shown.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    BadNumbers, RefusedCloseTest,
    ::testing::Values(
        BadNumberCase{"ColumnsLetters", [](Opened& o) { o.Type(Text1(kColumns), "four"); },
                      Control::Text1_4,
                      "Images on each row must be a whole number from 1 to 32767."},
        BadNumberCase{"ColumnsEmpty", [](Opened& o) { o.Type(Text1(kColumns), ""); },
                      Control::Text1_4,
                      "Images on each row must be a whole number from 1 to 32767."},
        BadNumberCase{"ColumnsZero", [](Opened& o) { o.Type(Text1(kColumns), "0"); },
                      Control::Text1_4,
                      "Images on each row must be a whole number from 1 to 32767."},
        BadNumberCase{"ColumnsNegative", [](Opened& o) { o.Type(Text1(kColumns), "-2"); },
                      Control::Text1_4,
                      "Images on each row must be a whole number from 1 to 32767."},
        BadNumberCase{"HeightFraction",
                      [](Opened& o) {
                          o.Tick(Control::Check1, true);
                          o.Type(Text1(kHeight), "12.5");
                      },
                      Control::Text1_1, "Height must be a whole number from -32768 to 32767."},
        BadNumberCase{"WidthOutOfRange",
                      [](Opened& o) {
                          o.Tick(Control::Check1, true);
                          o.Type(Text1(kWidth), "40000");
                      },
                      Control::Text1_0, "Width must be a whole number from -32768 to 32767."},
        // A zero side would hide every picture.
        BadNumberCase{"HeightZero",
                      [](Opened& o) {
                          o.Tick(Control::Check1, true);
                          o.Type(Text1(kHeight), " 0 ");
                          o.Type(Text1(kWidth), "80");
                      },
                      Control::Text1_1,
                      "The picture height must not be 0: the pictures would be 0 pixels high"},
        BadNumberCase{"WidthZero",
                      [](Opened& o) {
                          o.Tick(Control::Check1, true);
                          o.Type(Text1(kHeight), "120");
                          o.Type(Text1(kWidth), "-0");
                      },
                      Control::Text1_0,
                      "The picture width must not be 0: the pictures would be 0 pixels wide"},
        // The first bad box in the commit's order is the one named.
        BadNumberCase{"HeightBeforeColumns",
                      [](Opened& o) {
                          o.Tick(Control::Check1, true);
                          o.Type(Text1(kHeight), "");
                          o.Type(Text1(kColumns), "x");
                      },
                      Control::Text1_1, "Height must be a whole number from -32768 to 32767."},
        BadNumberCase{"BorderOutOfRange",
                      [](Opened& o) {
                          o.Tick(Control::Check4, true);
                          o.Type(Text1(kBorderWidth), "-40000");
                      },
                      Control::Text1_3,
                      "Border width must be a whole number from -32768 to 32767."}),
    [](const ::testing::TestParamInfo<BadNumberCase>& info) {
        return std::string(info.param.name);
    });

// ---------------------------------------------------------------------------------------------
// The "Thumbnails" box: offered only where thumbnails can be made, shown from the desktop's
// setting at opening and committed into it on close, with the page record left as without it.

struct ThumbnailsCase {
    const char* name;
    // Whether the platform can make thumbnails. When false there is no setting to read or write,
    // and the other fields describe a box that stays unticked.
    bool offered;
    std::int16_t before;       // the setting when the dialog opens
    bool shownTicked;          // the box at opening
    // An empty value means that the user leaves the box alone, which is different from unticking
    // it.
    std::optional<bool> tick;  // the user's change, if any
    std::int16_t after;        // the setting after the close
};

void PrintTo(const ThumbnailsCase& c, std::ostream* os) {
    *os << c.name;
}

class ThumbnailsBoxTest : public ::testing::TestWithParam<ThumbnailsCase> {};

TEST_P(ThumbnailsBoxTest, LoadsAndCommitsTheDesktopSetting) {
    const ThumbnailsCase& c = GetParam();
    PageOptions options = StartRecord();
    // A copy of the same record goes through a dialog without the box. The result is what the
    // record must look like at the end, whatever the box does.
    PageOptions withoutBox = options;
    {
        Opened plain(withoutBox);
        ASSERT_TRUE(plain.dlg.Form_QueryUnload());
    }

    FakePlatform fakes;
    if (c.offered) {
        // The setting has to exist and hold its value before the dialog is built, because the
        // constructor already decides whether the box is offered.
        fakes.OfferThumbnails();
        fakes.platform.thumbnails->bThumbnails = c.before;
    }
    FakeForm2View view;
    Form2 dlg(options, fakes.platform, view);
    EXPECT_EQ(dlg.ThumbnailsOffered(), c.offered);
    // The list of controls and the window's height both depend on the offer, so a dialog without
    // the box has neither the control nor the room for it.
    EXPECT_EQ(dlg.Controls().size(), Form2Controls(c.offered).size());
    EXPECT_EQ(dlg.Window().clientHeight, Form2Window(c.offered).clientHeight);
    dlg.Form_Load();
    EXPECT_EQ(view.focused, std::vector<Control>{Control::Check1}) << "the focus is as before";
    EXPECT_EQ(dlg.Ticked(Control::Check7), c.shownTicked);
    EXPECT_EQ(view.At(Control::Check7).ticked, c.shownTicked) << "the view shows it too";
    if (c.tick) {
        // Done by hand in the order Opened::Tick uses, the view first and then the report. Opened
        // itself does not fit here, since it has loaded its dialog before a test could offer
        // thumbnails.
        view.At(Control::Check7).ticked = *c.tick;
        dlg.TickChanged(Control::Check7, *c.tick);
    }
    ASSERT_TRUE(dlg.Form_QueryUnload());
    // Without the offer there is no thumbnail setting to look at.
    if (c.offered) {
        EXPECT_EQ(fakes.platform.thumbnails->bThumbnails, c.after);
    }
    EXPECT_EQ(options, withoutBox) << "the page record is committed as without the box";
}

// The values after the name are: offered, setting before, tick at opening, the user's change,
// setting after. In AnyNonZeroShowsTicked the setting 1 shows as a tick, and the close writes it
// back as kTrue although the user changed nothing.
INSTANTIATE_TEST_SUITE_P(
    Settings, ThumbnailsBoxTest,
    ::testing::Values(ThumbnailsCase{"UntickedAtStart", true, kFalse, false, {}, kFalse},
                      ThumbnailsCase{"Ticked", true, kFalse, false, true, kTrue},
                      ThumbnailsCase{"KeptTicked", true, kTrue, true, {}, kTrue},
                      ThumbnailsCase{"AnyNonZeroShowsTicked", true, 1, true, {}, kTrue},
                      ThumbnailsCase{"Unticked", true, kTrue, true, false, kFalse},
                      // Without thumbnails the box is no control of the dialog at all.
                      ThumbnailsCase{"NotOffered", false, kFalse, false, {}, kFalse}),
    [](const ::testing::TestParamInfo<ThumbnailsCase>& info) {
        return std::string(info.param.name);
    });

// A refused close leaves the setting too: the commit runs whole or not at all.
TEST(Form2Thumbnails, RefusedCloseKeepsTheSetting) {
    PageOptions options = StartRecord();
    FakePlatform fakes;
    // Must come before the dialog is built, or the dialog would have no thumbnails box to tick.
    fakes.OfferThumbnails();
    FakeForm2View view;
    Form2 dlg(options, fakes.platform, view);
    dlg.Form_Load();
    // A valid change, followed by a column count that is refused. If the tick were stored before
    // the numbers are checked, the setting would be kTrue at the end.
    dlg.TickChanged(Control::Check7, true);
    // 0 is below the lowest column count of 1, so this alone makes the close fail.
    dlg.TextChanged(Text1(kColumns), "0");
    EXPECT_FALSE(dlg.Form_QueryUnload());
    EXPECT_EQ(fakes.platform.thumbnails->bThumbnails, kFalse);
}

}  // namespace
}  // namespace raravoz::forms
