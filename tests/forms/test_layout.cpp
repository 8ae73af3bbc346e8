// The one placement table of the two windows: what must hold of it (each control inside its
// frame, frames inside the window, no two controls over each other but where the design puts
// them so, a focus order of controls that take the keyboard), and its conversion to pixels and
// the centring.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "forms/form1.h"
#include "forms/form2.h"
#include "forms/twips.h"

namespace raravoz::forms {
namespace {

bool Overlap(TwipsRect a, TwipsRect b) {
    return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

bool Inside(TwipsRect inner, int width, int height) {
    return inner.left >= 0 && inner.top >= 0 && inner.right() <= width && inner.bottom() <= height;
}

// Both dialogs: that of a build without thumbnails, and that with the "Thumbnails" box.
constexpr std::array<bool, 2> kBuilds{false, true};

TEST(Form2Layout, EveryControlLiesInsideItsFrameAndEveryFrameInsideTheWindow) {
    for (const bool thumbnails : kBuilds) {
        const WindowLayout& window = Form2Window(thumbnails);
        for (const ControlRow& c : Form2Controls(thumbnails)) {
            SCOPED_TRACE(c.name);
            if (c.frame == kOnWindow) {
                EXPECT_TRUE(c.kind == ControlKind::Frame || std::string(c.name) == "Check7")
                    << "only frames and the thumbnails box sit on the window itself";
                EXPECT_TRUE(Inside(c.place, window.clientWidth, window.clientHeight));
            } else {
                const ControlRow& frame = Row(Frame1(c.frame));
                EXPECT_TRUE(Inside(c.place, frame.place.width, frame.place.height));
            }
            EXPECT_GT(c.place.width, 0);
            EXPECT_GT(c.place.height, 0);
        }
    }
}

// The design lays four controls a pixel or a little more over a neighbour; nothing else
// touches.
TEST(Form2Layout, NoTwoControlsOverlapButTheDesignsFour) {
    const std::set<std::pair<std::string, std::string>> designed = {{"Check3", "Text3"},
                                                                    {"Text3", "Command1"},
                                                                    {"Label1_1", "Text1_3"},
                                                                    {"Label3_1", "Text1_4"}};
    std::set<std::pair<std::string, std::string>> found;
    const auto controls = Form2Controls(true);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            if (controls[i].frame != controls[j].frame) continue;
            if (Overlap(controls[i].place, controls[j].place))
                found.insert({controls[i].name, controls[j].name});
        }
    }
    EXPECT_EQ(found, designed);
}

TEST(Form2Layout, NamesMatchTheControlsAndTheirArrays) {
    std::set<std::string> names;
    for (const ControlRow& c : Form2Controls(true)) names.insert(c.name);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kControlCount)) << "names are unique";
    // Each array accessor gives the control of that name and index.
    const std::vector<std::pair<Control (*)(int), std::pair<const char*, std::vector<int>>>>
        arrays = {{Frame1, {"Frame1", {0, 1, 2, 3, 4, 5}}},
                  {Text1, {"Text1", {0, 1, 3, 4}}},
                  {Check2, {"Check2", {0, 1, 2, 3}}},
                  {Command2, {"Command2", {0, 1}}},
                  {Label1, {"Label1", {0, 1}}},
                  {Label2, {"Label2", {0, 1}}},
                  {Label3, {"Label3", {0, 1}}},
                  {Label4, {"Label4", {0, 1}}}};
    for (const auto& [element, array] : arrays) {
        for (int index : array.second) {
            EXPECT_EQ(Row(element(index)).name, array.first + ("_" + std::to_string(index)));
        }
        EXPECT_THROW(element(-1), std::out_of_range) << array.first;
        EXPECT_THROW(element(6), std::out_of_range) << array.first;
    }
    EXPECT_THROW(Text1(2), std::out_of_range);
}

TEST(Form2Layout, FocusOrderHoldsEveryControlThatTakesTheKeyboardOnce) {
    for (const bool thumbnails : kBuilds) {
        const std::span<const Control> order = Form2TabOrder(thumbnails);
        const std::span<const ControlRow> controls = Form2Controls(thumbnails);
        std::set<Control> inOrder(order.begin(), order.end());
        EXPECT_EQ(inOrder.size(), order.size()) << "each once";
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const ControlKind kind = controls[i].kind;
            const bool takesKeys = kind == ControlKind::CheckBox || kind == ControlKind::TextBox ||
                                   kind == ControlKind::PushButton;
            EXPECT_EQ(inOrder.count(static_cast<Control>(i)) == 1, takesKeys) << controls[i].name;
        }
    }
}

// The "Thumbnails" box adds itself and nothing else: the dialog without it is the one every
// build had (the Win32 one keeps it), and with it every other control keeps its place and
// size, the box lies below the left column's frames, in line with their check boxes, and the
// dialog grows by the box's height and one frame gap; the box comes last in the focus order.
TEST(Form2Layout, ThumbnailsBoxAddsItsRowBelowTheFramesAndNothingElse) {
    const WindowLayout& plain = Form2Window(false);
    const WindowLayout& with = Form2Window(true);
    EXPECT_EQ(plain.clientWidth, 8085);
    EXPECT_EQ(plain.clientHeight, 5115);
    EXPECT_EQ(with.caption, plain.caption);
    EXPECT_EQ(with.clientWidth, plain.clientWidth);
    EXPECT_EQ(with.clientHeight, 5115 + 225 + 90);
    EXPECT_EQ(with.minimiseBox, plain.minimiseBox);
    EXPECT_EQ(with.maximiseBox, plain.maximiseBox);

    const auto without = Form2Controls(false);
    const auto controls = Form2Controls(true);
    ASSERT_EQ(without.size(), 33u);
    ASSERT_EQ(controls.size(), without.size() + 1);
    for (std::size_t i = 0; i < without.size(); ++i) {
        EXPECT_EQ(controls[i].place, without[i].place) << controls[i].name;
        EXPECT_EQ(controls[i].frame, without[i].frame) << controls[i].name;
    }
    const ControlRow& box = Row(Control::Check7);
    EXPECT_EQ(&box, &controls.back());
    EXPECT_EQ(box.kind, ControlKind::CheckBox);
    EXPECT_EQ(box.design, "Thumbnails");
    EXPECT_FALSE(box.ticked) << "unticked at start";
    EXPECT_TRUE(box.enabled);
    EXPECT_EQ(box.frame, kOnWindow);
    EXPECT_EQ(box.place, (TwipsRect{315, 5040, 1275, 225}));
    const ControlRow& pageOptions = Row(Frame1(kPageOptions));
    EXPECT_EQ(box.place.left, pageOptions.place.left + Row(Control::Check3).place.left);
    EXPECT_EQ(box.place.top - pageOptions.place.bottom(),
              Row(Frame1(kFileTypes)).place.top - Row(Frame1(kImageDisplay)).place.bottom());
    EXPECT_EQ(with.clientHeight - box.place.bottom(),
              plain.clientHeight - pageOptions.place.bottom())
        << "the same bottom margin";
    for (const ControlRow& c : without) {
        if (c.frame == kOnWindow) {
            EXPECT_FALSE(Overlap(c.place, box.place)) << c.name;
        }
    }

    const std::span<const Control> order = Form2TabOrder(true);
    EXPECT_TRUE(std::equal(kTabOrder.begin(), kTabOrder.end(), order.begin()));
    EXPECT_EQ(order.size(), kTabOrder.size() + 1);
    EXPECT_EQ(order.back(), Control::Check7);
    EXPECT_TRUE(std::ranges::equal(Form2TabOrder(false), kTabOrder));
}

// Assistive technology tells every control of a window from the others by its name alone, and
// a caption that says nothing ("?", "...", a text box's design text) is never that name.
TEST(Layout, EveryControlHasANameOfItsOwn) {
    const std::vector<std::span<const ControlRow>> windows{Form1Controls(), Form2Controls(true)};
    for (const std::span<const ControlRow> controls : windows) {
        std::set<std::string> names;
        for (const ControlRow& c : controls) {
            SCOPED_TRACE(c.name);
            const std::string name = AccessibleName(c);
            EXPECT_TRUE(names.insert(name).second) << "'" << name << "' twice";
            EXPECT_TRUE(std::ranges::any_of(name, [](char ch) { return std::isalpha(ch) != 0; }))
                << "'" << name << "' says nothing";
            const bool captionSaysIt = c.kind == ControlKind::Frame ||
                                       c.kind == ControlKind::CheckBox ||
                                       c.kind == ControlKind::Label;
            EXPECT_EQ(c.spoken == nullptr, captionSaysIt);
        }
    }
    EXPECT_STREQ(Row(MainControl::Command1_0).spoken, "BEGIN");
    EXPECT_STREQ(Row(MainControl::Command1_1).spoken, "OPTIONS");
}

TEST(Form1Layout, ControlsInsideTheWindowButBeginsClippedColumn) {
    const WindowLayout& window = Form1Window();
    for (const ControlRow& c : Form1Controls()) {
        SCOPED_TRACE(c.name);
        TwipsRect place = c.place;
        if (std::string(c.name) == "Command1_0") {
            EXPECT_EQ(place.right() - window.clientWidth, kTwipsPerPixel) << "one pixel over";
            place.width -= kTwipsPerPixel;
        }
        EXPECT_TRUE(Inside(place, window.clientWidth, window.clientHeight));
    }
    // The two buttons and the strip of bare window between them.
    const TwipsRect begin = Row(MainControl::Command1_0).place;
    const TwipsRect options = Row(MainControl::Command1_1).place;
    EXPECT_EQ(options.top - begin.bottom(), 240);
    EXPECT_FALSE(Overlap(Row(MainControl::Label1).place, begin));
    // The button pictures' own size in pixels.
    EXPECT_EQ(SizeFromTwips(begin.width, begin.height), (PixelSize{177, 24}));
    EXPECT_EQ(SizeFromTwips(window.clientWidth, window.clientHeight), (PixelSize{344, 170}));
}

// The whole layout scaled to a dense screen keeps its proportions: every place at 192 DPI is
// twice the one at 96 DPI, as the places are whole pixels at 96.
TEST(Layout, WholePixelsAtEveryDpiTheWindowsMeet) {
    std::vector<TwipsRect> places;
    for (const ControlRow& c : Form1Controls()) places.push_back(c.place);
    for (const ControlRow& c : Form2Controls(true)) places.push_back(c.place);
    for (TwipsRect t : places) {
        const PixelRect at96 = RectFromTwips(t);
        EXPECT_EQ(RectFromTwips(t, 192),
                  (PixelRect{at96.left * 2, at96.top * 2, at96.width * 2, at96.height * 2}));
        EXPECT_EQ(at96.left * kTwipsPerPixel, t.left);
        EXPECT_EQ(at96.width * kTwipsPerPixel, t.width);
    }
}

// ---------------------------------------------------------------------------------------------
// Twips and pixels.

TEST(Twips, PixelsRoundToTheNearestHalvesAwayFromZero) {
    struct Case {
        float twips;
        int dpi;
        int pixels;
    };
    const std::vector<Case> cases{
        {4260, 96, 284}, {22, 96, 1},      {23, 96, 2},   {7.5f, 96, 1},    {7.4f, 96, 0},
        {-7.5f, 96, -1}, {-225, 96, -15},  {-22, 96, -1}, {15, 192, 2},     {22, 192, 3},
        {3.75f, 192, 1}, {5160, 144, 516}, {5, 144, 1},   {2655, 120, 221}, {1440, 72, 72}};
    for (const Case& c : cases) {
        EXPECT_EQ(PixelsFromTwips(c.twips, c.dpi), c.pixels) << c.twips << " at " << c.dpi;
    }
    EXPECT_EQ(TwipsFromPixels(177), 2655.0f);
    EXPECT_EQ(TwipsFromPixels(177, 192), 1327.5f);
}

TEST(Twips, RectsConvertEachFieldOnItsOwn) {
    EXPECT_EQ(RectFromTwips({2505, 1920, 2655, 360}), (PixelRect{167, 128, 177, 24}));
    EXPECT_EQ(RectFromTwips({2505, 1920, 2655, 360}, 192), (PixelRect{334, 256, 354, 48}));
    // Not a multiple of 15: rounded, not cut.
    EXPECT_EQ(RectFromTwips({22, 8, 23, 7}), (PixelRect{1, 1, 2, 0}));
}

// Centring on the screen, in twips.
struct CentringCase {
    float screenWidth, screenHeight, windowWidth, windowHeight;
    float top, left;
};

void PrintTo(const CentringCase& c, std::ostream* os) {
    *os << "screen " << c.screenWidth << "x" << c.screenHeight << ", window " << c.windowWidth
        << "x" << c.windowHeight;
}

class CentringTest : public ::testing::TestWithParam<CentringCase> {};

TEST_P(CentringTest, CentresWithoutRoundingOrClamping) {
    const CentringCase& c = GetParam();
    const TwipsPosition position =
        CentredPosition(c.screenWidth, c.screenHeight, c.windowWidth, c.windowHeight);
    EXPECT_EQ(position.top, c.top);
    EXPECT_EQ(position.left, c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Formula, CentringTest,
    ::testing::Values(CentringCase{15360, 11520, 5250, 3000, 4260, 5055},
                      CentringCase{15360, 11520, 5161, 3001, 4259.5f, 5099.5f},  // half twips
                      CentringCase{4800, 3600, 5250, 3000, 300, -225},   // wider than the screen
                      CentringCase{4800, 2400, 5250, 3000, -300, -225},  // and taller
                      CentringCase{5250, 3000, 5250, 3000, 0, 0}));

TEST(Centring, PixelPlaceOnAScreenAtItsDpi) {
    // A 1024 x 768 screen at 96 DPI, the main window's outer frame 350 x 200.
    EXPECT_EQ(CentredPlace({0, 0, 1024, 768}, {350, 200}), (PixelPoint{337, 284}));
    // Odd differences: half a pixel, rounded away from zero.
    EXPECT_EQ(CentredPlace({0, 0, 1024, 768}, {351, 201}), (PixelPoint{337, 284}));
    // A second screen to the right, and one at 192 DPI with the window twice as large.
    EXPECT_EQ(CentredPlace({1024, 0, 1024, 768}, {350, 200}), (PixelPoint{1361, 284}));
    EXPECT_EQ(CentredPlace({0, 0, 2048, 1536}, {700, 400}, 192), (PixelPoint{674, 568}));
    // Larger than the screen: a negative place, not clamped.
    EXPECT_EQ(CentredPlace({0, 0, 320, 160}, {350, 200}), (PixelPoint{-15, -20}));
}

}  // namespace
}  // namespace raravoz::forms
