// The beep after a page is written: the bell with its fallback through the Beeper fake, and
// the sound theme's bell played for real on ALSA's null sound device.

#include <gtest/gtest.h>

#include <QDir>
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

// What this machine needs to play the bell without a sound server: libcanberra's ALSA driver
// and the freedesktop sound theme's bell; empty when it has both.
QString MissingForTheBell() {
    if (!SoundThemeBell::Supported())
        return QStringLiteral("the program was built without libcanberra");
    QStringList dataDirs = qEnvironmentVariable("XDG_DATA_DIRS").split(':', Qt::SkipEmptyParts);
    if (dataDirs.isEmpty()) dataDirs = {"/usr/local/share", "/usr/share"};
    bool theme = false;
    for (const QString& dir : dataDirs)
        theme = theme || QFileInfo::exists(dir + "/sounds/freedesktop/stereo/bell.oga");
    if (!theme) return QStringLiteral("the freedesktop sound theme is not installed");
    const QStringList drivers =
        QDir(QStringLiteral("/usr/lib"))
            .entryList({"libcanberra-*", "*-linux-gnu*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& dir : drivers) {
        if (!QDir("/usr/lib/" + dir).entryList({"libcanberra-alsa.so"}).isEmpty()) return {};
        for (const QString& sub :
             QDir("/usr/lib/" + dir).entryList({"libcanberra-*"}, QDir::Dirs)) {
            if (QFileInfo::exists("/usr/lib/" + dir + "/" + sub + "/libcanberra-alsa.so"))
                return {};
        }
    }
    return QStringLiteral("libcanberra's ALSA driver is not installed");
}

TEST(SoundThemeBell, RingsOnTheNullSoundDevice) {
    const QString missing = MissingForTheBell();
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();

    SoundThemeBell bell("alsa", "null");
    EXPECT_TRUE(bell.Ring()) << bell.error();
    EXPECT_TRUE(bell.error().empty());
    EXPECT_TRUE(bell.Ring()) << "a second ring: " << bell.error();
}

TEST(SoundThemeBell, ADeviceThatDoesNotAnswerIsAFailureWithItsReason) {
    const QString missing = MissingForTheBell();
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();

    SoundThemeBell bell("alsa", "no-such-sound-device");
    EXPECT_FALSE(bell.Ring());
    EXPECT_FALSE(bell.error().empty());
}

}  // namespace
}  // namespace raravoz::ui
