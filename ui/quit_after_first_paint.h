#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace raravoz::ui {

// For start-up measurements: installed on a window, ends the program once the window has
// first been painted.
class QuitAfterFirstPaint : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace raravoz::ui
