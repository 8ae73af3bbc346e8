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

// Only a reference to the Qt beep is kept here; it is constructed before any beep.
QtBeeper::QtBeeper() : QtBeeper(std::make_unique<SoundThemeBell>(), qtBeep_) {}

QtBeeper::QtBeeper(std::unique_ptr<SoundThemeBell> bell, Beeper& fallback)
    : bell_(std::move(bell)), beeper_([this] { return bell_->Ring(); }, fallback) {}

QtBeeper::~QtBeeper() = default;

void QtBeeper::Beep() {
    beeper_.Beep();
}

}  // namespace raravoz::ui
