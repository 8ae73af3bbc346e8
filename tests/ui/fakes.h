// Fakes of the platform parts for the widget tests, and a helper that acts in a modal dialog
// once it is open.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <variant>
#include <vector>

#include "ui/platform.h"

namespace raravoz::ui::testing {

// A folder chooser that gives one set answer and remembers how it was asked.
class FakeChooser final : public FolderChooser {
  public:
    QString answer;
    QStringList prompts;
    QWidget* owner = nullptr;
    int calls = 0;
    QString BrowseForFolder(QWidget* hWndOwner, const QString& sPrompt) override {
        ++calls;
        owner = hWndOwner;
        prompts << sPrompt;
        return answer;
    }
};

class FakeBeeper final : public Beeper {
  public:
    int beeps = 0;
    void Beep() override { ++beeps; }
};

// Records each warning instead of showing it.
class FakeWarnings final : public WarningBox {
  public:
    struct Shown {
        QString title;
        QString message;
        QWidget* parent;
    };
    std::deque<Shown> shown;
    void Warn(QWidget* parent, const QString& title, const QString& message) override {
        shown.push_back({title, message, parent});
    }
};

// dlg1 without windows: each ShowColor records the colour it opens at and takes the next
// scripted outcome, a colour in the platform layout, a cancel or another failure; ShowOpen
// likewise with a path.
class FakeDlg1 final : public CommonDialog {
  public:
    struct Cancel {};
    struct OtherFailure {};
    using ColorOutcome = std::variant<std::uint32_t, Cancel, OtherFailure>;
    using FileOutcome = std::variant<QString, Cancel>;

    std::deque<ColorOutcome> colors;
    std::deque<FileOutcome> files;
    std::vector<std::uint32_t> openedAt;  // the colour each ShowColor started from
    int colorShows = 0;
    int openShows = 0;

    void ShowColor(QWidget*) override {
        ++colorShows;
        openedAt.push_back(color_);
        const ColorOutcome next = colors.empty() ? ColorOutcome{Cancel{}} : colors.front();
        if (!colors.empty()) colors.pop_front();
        if (std::holds_alternative<Cancel>(next)) throw DialogCancelled();
        if (std::holds_alternative<OtherFailure>(next)) throw std::runtime_error("no colour");
        color_ = std::get<std::uint32_t>(next);
    }
    std::uint32_t Color() const override { return color_; }
    void SetColor(std::uint32_t color) override { color_ = color; }

    void ShowOpen(QWidget*) override {
        ++openShows;
        const FileOutcome next = files.empty() ? FileOutcome{Cancel{}} : files.front();
        if (!files.empty()) files.pop_front();
        if (std::holds_alternative<Cancel>(next)) throw DialogCancelled();
        fileName_ = std::get<QString>(next);
    }
    QString FileName() const override { return fileName_; }

  private:
    std::uint32_t color_ = 0;
    QString fileName_;
};

// The platform parts as one object, handed to the windows as a Platform.
struct FakePlatform {
    FakeChooser chooser;
    FakeBeeper beeper;
    FakeWarnings warnings;
    FakeDlg1 dlg1;
    Platform platform{chooser, beeper, warnings, dlg1};
};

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
