// Whether the Qt options dialog shows what its model holds, control by control.
#pragma once

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <string>

#include "ui/form2.h"
#include "ui/widget_support.h"

namespace raravoz::ui::testing {

// Goes through the model's controls by index and compares the widget of each with its state.
// Differences are collected in one string rather than ending the loop, so a failure names every
// control that is wrong.
inline ::testing::AssertionResult ShowsModel(const Form2& dlg) {
    std::string wrong;
    for (std::size_t i = 0; i < dlg.model().Controls().size(); ++i) {
        const auto id = static_cast<forms::Control>(i);
        const forms::ControlState& want = dlg.model().State(id);
        const QWidget* w = dlg.control(id);
        QString text;
        bool ticked = false;
        // The casts are not exclusive: a QCheckBox is also a QAbstractButton, so it gets its text
        // from one line and its tick from another. A widget of none of these types keeps an empty
        // text and no tick.
        if (auto* frame = qobject_cast<const QGroupBox*>(w)) text = frame->title();
        if (auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
        if (auto* box = qobject_cast<const QCheckBox*>(w)) ticked = box->isChecked();
        if (auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
        if (auto* box = qobject_cast<const QLineEdit*>(w)) text = box->text();
        // For a Picture only the text is exempt; its tick and enabled state are still compared.
        const bool textMatters = forms::Row(id).kind != forms::ControlKind::Picture;
        if ((textMatters && NarrowText(text) != want.text) || ticked != want.ticked ||
            w->isEnabled() != want.enabled) {
            wrong += std::string(forms::Row(id).name) + " shows '" + text.toStdString() + "'" +
                     (ticked ? " ticked" : "") + (w->isEnabled() ? "" : " disabled") +
                     ", the model '" + want.text + "'" + (want.ticked ? " ticked" : "") +
                     (want.enabled ? "" : " disabled") + "; ";
        }
    }
    if (wrong.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong;
}

}  // namespace raravoz::ui::testing
