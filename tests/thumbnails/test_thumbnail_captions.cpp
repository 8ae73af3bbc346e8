// Captions with thumbnails: the thumbnails' record keeps each picture's date taken and
// description with the state it was read in, so a warm run reads no picture; a changed picture
// is read again, an earlier record is kept and filled in, and a crafted one reaches the page
// only encoded as text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/system_calls.h"
#include "tests/support/index_run.h"
#include "tests/support/system_call_faults.h"
#include "tests/support/thumbnail_run.h"

namespace raravoz::testing {
namespace {

class ThumbnailCaptions : public ThumbnailRun {
  protected:
    void SetUp() override {
        ThumbnailRun::SetUp();
        if (IsSkipped()) return;
        Draw("a.jpg", "-size 200x150 plasma:");
        Draw("b.jpg", "-size 150x200 plasma:");  // no metadata at all
        Describe("a.jpg",
                 "-DateTimeOriginal='2030:07:01 12:30:45' -ImageDescription='On the beach'");
    }
    void Describe(const std::string& name, const std::string& tags) {
        Tool("exiftool -q -overwrite_original " + tags + " " + Quote((pics() / name).string()));
    }
    // raravoz-index -v -t -j1 ARGS in this process, where the system call table reaches it.
    Outcome InProcess(std::vector<std::string> args) {
        args.insert(args.begin(), {"-v", "-t", "-j1"});
        args.push_back(pics().string());
        return raravoz::testing::Index(args, {});
    }
    std::string Page() { return ReadFile(pics() / "raravoz.htm"); }
    fs::path Record() const { return thumbs() / ".raravoz-thumbs"; }
    // The record with the words TAKEN and TEXT of a.jpg's line put in place of its own.
    std::string WithMetadata(const std::string& record, const std::string& taken,
                             const std::string& text) {
        std::istringstream lines(record);
        std::string out, line;
        while (std::getline(lines, line)) {
            if (line.ends_with(" a.jpg")) {
                std::vector<std::string> words;
                std::istringstream split(line);
                for (std::string word; split >> word;) words.push_back(word);
                words[8] = taken;
                words[9] = text;
                line.clear();
                for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
            }
            out += line + "\n";
        }
        return out;
    }

    RestoreSystemCalls restore_;
};

constexpr const char* kBeach =
    "<SPAN CLASS=\"date\">2030-07-01 12:30</SPAN><BR><SPAN "
    "CLASS=\"text\">On the beach</SPAN>";

// A warm run takes every caption and the date order from the record, even with every picture
// unreadable (its state unchanged); a picture whose description changed is read again, alone.
TEST_F(ThumbnailCaptions, WarmRunReadsNoPictureAndAChangedOneIsReadAgain) {
    const std::vector<std::string> args = {"--captions", "--order", "date"};
    ASSERT_EQ(InProcess(args).status, 0);
    const std::string page = Page();
    ASSERT_NE(page.find(kBeach), std::string::npos) << page;
    // b.jpg has no date: its modification time (now) comes before a.jpg's date.
    ASSERT_LT(page.find("HREF=\"b.jpg\""), page.find("HREF=\"a.jpg\""));

    std::map<std::string, int> opened;
    BeforeEachCall<&SystemCalls::openat>([&](int, const char* name, int, mode_t) {
        const std::string file(name);
        if (file != "a.jpg" && file != "b.jpg") return 0;
        ++opened[file];
        return EACCES;
    });
    const Outcome warm = InProcess(args);
    EXPECT_EQ(warm.status, 0) << warm.err;
    EXPECT_NE(warm.out.find("thumbnails: 0 made, 2 kept"), std::string::npos) << warm.out;
    EXPECT_TRUE(opened.empty()) << "a picture was opened";
    EXPECT_EQ(Page(), page);

    Sys() = RealSystemCalls();
    Describe("a.jpg", "-ImageDescription='At dusk'");
    AfterEachCall<&SystemCalls::openat>(
        [&](int, int, const char* name, int, mode_t) { ++opened[name]; });
    const Outcome changed = InProcess(args);
    Sys() = RealSystemCalls();
    EXPECT_EQ(changed.status, 0) << changed.err;
    EXPECT_NE(changed.out.find("thumbnails: 1 made, 1 kept"), std::string::npos) << changed.out;
    EXPECT_NE(Page().find("<SPAN CLASS=\"text\">At dusk</SPAN>"), std::string::npos) << Page();
    EXPECT_GT(opened["a.jpg"], 0);
    EXPECT_EQ(opened["b.jpg"], 0);
}

// A record of the version before, without metadata, keeps its thumbnails: a run without
// captions leaves it as it is, one with captions reads the headers once and records them.
TEST_F(ThumbnailCaptions, EarlierRecordKeepsItsThumbnailsAndIsFilledIn) {
    ASSERT_EQ(Index("-t").status, 0);
    std::string record = ReadFile(Record());
    ASSERT_TRUE(record.starts_with("raravoz-thumbs 5\n")) << record;
    ASSERT_NE(record.find(" 20300701123045 On%20the%20beach 5 0 a.jpg\n"), std::string::npos)
        << record;
    ASSERT_NE(record.find(" - - 5 0 b.jpg\n"), std::string::npos) << record;
    // Version 4: the same lines without TAKEN and TEXT.
    std::string earlier = "raravoz-thumbs 4\n";
    std::istringstream lines(record.substr(17));
    for (std::string line; std::getline(lines, line);) {
        std::size_t at = 0;
        for (int word = 0; word < 8; ++word) at = line.find(' ', at) + 1;
        const std::size_t after = line.find(' ', line.find(' ', at) + 1) + 1;
        earlier += line.substr(0, at) + line.substr(after) + "\n";
    }
    std::ofstream(Record(), std::ios::binary | std::ios::trunc) << earlier;

    Output run = Index("-v -t");
    EXPECT_NE(run.out.find("thumbnails: 0 made, 2 kept"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(Record()), earlier);
    run = Index("-v -t --captions");
    EXPECT_NE(run.out.find("thumbnails: 0 made, 2 kept"), std::string::npos) << run.out;
    EXPECT_NE(Page().find(kBeach), std::string::npos) << Page();
    EXPECT_EQ(ReadFile(Record()), record);
}

// A crafted description in the record is shown encoded as text; metadata words out of form
// damage the whole record, whose thumbnails and captions are then made again from the pictures.
TEST_F(ThumbnailCaptions, CraftedRecordIsEncodedOnThePageOrDamagesTheRecord) {
    ASSERT_EQ(Index("-t").status, 0);
    const struct {
        const char* taken;
        std::string text;
        const char* counts;
        const char* caption;  // as the page shows it after the link
    } cases[] = {
        {"19991231235959", "<script>alert(1)</script>%22%0A&amp;", "0 made, 2 kept",
         "<SPAN CLASS=\"date\">1999-12-31 23:59</SPAN><BR><SPAN CLASS=\"text\">&lt;script&gt;"
         "alert(1)&lt;/script&gt;&quot;&#10;&amp;amp;</SPAN>"},
        {"-", "%2D", "0 made, 2 kept", "<BR><SPAN CLASS=\"text\">-</SPAN>"},
        {"20241301000000", "-", "2 made, 0 kept", kBeach},  // month 13
        {"2024070112304", "-", "2 made, 0 kept", kBeach},
        {"?", "-", "2 made, 0 kept", kBeach},
        {"-", "%2", "2 made, 0 kept", kBeach},
        {"-", "%ZZ", "2 made, 0 kept", kBeach},
        {"-", "a\tb", "2 made, 0 kept", kBeach},
        {"-", "%20padded", "2 made, 0 kept", kBeach},  // not as a picture's would be read
        {"-", std::string(201, 'x'), "2 made, 0 kept", kBeach},
    };
    for (const auto& c : cases) {
        const std::string crafted = WithMetadata(ReadFile(Record()), c.taken, c.text);
        std::ofstream(Record(), std::ios::binary | std::ios::trunc) << crafted;
        const Output run = Index("-v -t --captions");
        EXPECT_EQ(run.status, 0) << c.text << ": " << run.err;
        EXPECT_NE(run.out.find("thumbnails: " + std::string(c.counts)), std::string::npos)
            << c.text << ": " << run.out;
        const std::string page = Page();
        const std::size_t cell = page.find("HREF=\"a.jpg\"");
        EXPECT_NE(page.find(c.caption, cell), std::string::npos) << c.text << ": " << page;
        EXPECT_EQ(page.find("<script>"), std::string::npos) << c.text;
        ASSERT_EQ(Index("-t").status, 0);  // the record as the pictures give it again
    }
}

}  // namespace
}  // namespace raravoz::testing
