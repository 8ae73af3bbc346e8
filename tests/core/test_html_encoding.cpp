/*
 * Runs three encoders over odd and hostile names and compares the exact output. Link targets and
 * file URLs are percent-encoded byte by byte, so invalid UTF-8 keeps its bytes; page text is
 * decoded into characters first, so bad bytes there are replaced.
 */
#include <gtest/gtest.h>

#include "core/html_encoding.h"

namespace raravoz {
namespace {

TEST(LinkTarget, EncodesWhatWouldBreakTheLink) {
    // A literal "%" becomes "%25", so "c%41" is written "c%2541" and decodes back to "c%41", not
    // "cA". The encoded colon keeps "javascript:" from being read as a scheme.
    const std::pair<std::string, std::string> cases[] = {
        {"IMG_0001.JPG", "IMG_0001.JPG"},
        {"my photo (1).gif", "my photo (1).gif"},
        {"a\"b.gif", "a%22b.gif"},
        {"<img src=x onerror=alert(1)>.gif", "%3Cimg src=x onerror=alert(1)%3E.gif"},
        {"x\" onerror=\"alert(1).gif", "x%22 onerror=%22alert(1).gif"},
        {"a&amp;b#c%41?.jpg", "a%26amp;b%23c%2541%3F.jpg"},
        {"javascript:alert(1).gif", "javascript%3Aalert(1).gif"},
        {"back\\slash.gif", "back%5Cslash.gif"},
        {"  lead and trail  ", "%20%20lead and trail%20%20"},
        {"tab\tdel\x7f.gif", "tab%09del%7F.gif"},
        {"caf\xC3\xA9.gif", "caf%C3%A9.gif"},
        {"bad\xFF\xFE.gif", "bad%FF%FE.gif"},
        {"it's=ok;~!.gif", "it's=ok;~!.gif"},
        {"", ""},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(EncodeLinkTarget(name), expected) << name;
}

TEST(PageText, EscapesMarkupAndNonAscii) {
    // References hold code points, not bytes: C3 A9 gives 3 * 64 + 41 = 233. Each byte of a bad
    // sequence gets its own 65533.
    const std::pair<std::string, std::string> cases[] = {
        {"plain name.gif", "plain name.gif"},
        {"<b>&\"'", "&lt;b&gt;&amp;&quot;'"},
        {"caf\xC3\xA9", "caf&#233;"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "&#26085;&#26412;"},
        {"\xF0\x9F\x98\x80", "&#128512;"},
        {"ctl\x01\x7f", "ctl&#1;&#127;"},
        {"bad\xFF", "bad&#65533;"},
        {"cut\xE6\x97", "cut&#65533;&#65533;"},
        {"overlong\xC0\xAF", "overlong&#65533;&#65533;"},
        {"surrogate\xED\xA0\x80", "surrogate&#65533;&#65533;&#65533;"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(EncodeText(text), expected) << text;
}

#ifndef _WIN32
TEST(BackgroundUrl, FileUrlWithThreeSlashes) {
    EXPECT_EQ(BackgroundUrl("/home/ann/back.gif"), "file:///home/ann/back.gif");
    EXPECT_EQ(BackgroundUrl("/home/ann/my #1.gif"), "file:///home/ann/my %231.gif");
    EXPECT_EQ(BackgroundUrl("back.gif"), "file:///back.gif");
    // The leading space means the path does not start with a slash, so all three slashes are added
    // before "%20".
    EXPECT_EQ(BackgroundUrl(" /x\"y.gif "), "file:///%20/x%22y.gif%20");
}
#endif

}  // namespace
}  // namespace raravoz
