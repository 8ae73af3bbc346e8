// The beepers: Qt's own beep, the bell with a fallback, and the program's beeper that joins
// the sound theme's bell to Qt's beep.
#include <QApplication>
#include <utility>

#include "ui/platform.h"
#include "ui/sound_theme_bell.h"

namespace raravoz::ui {

void QtBeep::Beep() {
    QApplication::beep();
}

BellBeeper::BellBeeper(std::function<bool()> ring, Beeper& fallback)
    : ring_(std::move(ring)), fallback_(fallback) {}

void BellBeeper::Beep() {
    if (!ring_()) fallback_.Beep();
}

// Not a delegating constructor: its arguments would name qtBeep_ before the object's
// construction begins, which is undefined. Here qtBeep_ is made before beeper_ takes it.
QtBeeper::QtBeeper()
    : bell_(std::make_unique<SoundThemeBell>()),
      beeper_([this] { return bell_->Ring(); }, qtBeep_) {}

QtBeeper::QtBeeper(std::unique_ptr<SoundThemeBell> bell, Beeper& fallback)
    : bell_(std::move(bell)), beeper_([this] { return bell_->Ring(); }, fallback) {}

QtBeeper::~QtBeeper() = default;

void QtBeeper::Beep() {
    beeper_.Beep();
}

}  // namespace raravoz::ui
