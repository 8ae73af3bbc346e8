// The beep after a page is written: the bell with its fallback through the Beeper fake, and
// the sound theme's bell played for real on ALSA's null sound device.

#include <gtest/gtest.h>

#include <glob.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QFileInfo>
#include <QStringList>

#include "fakes.h"
#include "ui/platform.h"
#include "ui/sound_theme_bell.h"

namespace raravoz::ui {
namespace {

using testing::FakeBeeper;

TEST(BellBeeper, FallsBackOnlyWhenTheBellCannotBePlayed) {
    for (const bool played : {true, false}) {
        SCOPED_TRACE(played ? "bell played" : "no sound server");
        FakeBeeper fallback;
        int rings = 0;
        BellBeeper beeper(
            [&] {
                ++rings;
                return played;
            },
            fallback);
        beeper.Beep();
        beeper.Beep();
        EXPECT_EQ(rings, 2);
        EXPECT_EQ(fallback.beeps, played ? 0 : 2);
    }
}

bool AnyFileMatches(const char* pattern) {
    glob_t found{};
    const bool any = glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}

// What this machine lacks to play the bell without a sound server: libcanberra itself, its
// ALSA driver, or the freedesktop sound theme's bell; empty when it has them all.
QString MissingForTheBell() {
    if (!SoundThemeBell::Supported()) return "the program was built without libcanberra";
    if (!AnyFileMatches("/usr/lib*/libcanberra-*/libcanberra-alsa.so") &&
        !AnyFileMatches("/usr/lib*/*/libcanberra-*/libcanberra-alsa.so"))
        return "libcanberra's ALSA driver is not installed";
    QStringList dataDirs = qEnvironmentVariable("XDG_DATA_DIRS").split(':', Qt::SkipEmptyParts);
    if (dataDirs.isEmpty()) dataDirs = {"/usr/local/share", "/usr/share"};
    for (const QString& dir : dataDirs) {
        if (QFileInfo::exists(dir + "/sounds/freedesktop/stereo/bell.oga")) return {};
    }
    return "the freedesktop sound theme is not installed";
}

TEST(SoundThemeBell, RingsOnTheNullSoundDevice) {
    const QString missing = MissingForTheBell();
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();

    SoundThemeBell bell("alsa", "null");
    EXPECT_TRUE(bell.Ring()) << bell.Error();
    EXPECT_TRUE(bell.Error().empty());
    EXPECT_TRUE(bell.Ring()) << "a second ring: " << bell.Error();
}

// What run writes to the standard error's file descriptor, where libraries print.
std::string StandardErrorOf(const std::function<void()>& run) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return "(no temporary file)";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(file), STDERR_FILENO);
    run();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

// The failure is the result and its reason; libasound prints nothing on the terminal.
TEST(SoundThemeBell, ADeviceThatDoesNotAnswerIsAQuietFailureWithItsReason) {
    const QString missing = MissingForTheBell();
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();

    SoundThemeBell bell("alsa", "no-such-sound-device");
    bool rang = true;
    EXPECT_EQ(StandardErrorOf([&] { rang = bell.Ring(); }), "");
    EXPECT_FALSE(rang);
    EXPECT_FALSE(bell.Error().empty());
}

TEST(QtBeeper, BeepsItsFallbackOnlyWhenTheBellDoesNotRing) {
    const QString missing = MissingForTheBell();
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();

    for (const auto& [device, beeps] : {std::pair{"null", 0}, {"no-such-sound-device", 1}}) {
        FakeBeeper fallback;
        QtBeeper beeper(std::make_unique<SoundThemeBell>("alsa", device), fallback);
        beeper.Beep();
        EXPECT_EQ(fallback.beeps, beeps) << "on the device " << device;
    }
}

}  // namespace
}  // namespace raravoz::ui
