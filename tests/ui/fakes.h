// The model's fakes of the platform parts for the widget tests, and a helper that acts in a
// modal dialog once it is open.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QTimer>
#include <functional>

#include "tests/forms/fakes.h"
#include "ui/platform.h"

namespace raravoz::ui::testing {

using forms::testing::FakeBeeper;
using forms::testing::FakeChooser;
using forms::testing::FakeDlg1;
using forms::testing::FakePlatform;
using forms::testing::FakeWarnings;

// Runs the action on the modal dialog of type T as soon as it is open, so a test can act in a
// dialog that a handler shows with exec(). Looks every 10 ms, for five seconds at most.
template <typename T>
void WhenOpen(std::function<void(T&)> action, int triesLeft = 500, int delay = 0) {
    QTimer::singleShot(delay, [action = std::move(action), triesLeft] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            action(*dialog);
        } else if (triesLeft > 0) {
            WhenOpen<T>(action, triesLeft - 1, 10);
        } else {
            ADD_FAILURE() << "no dialog opened";
        }
    });
}

}  // namespace raravoz::ui::testing
