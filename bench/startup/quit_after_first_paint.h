// For start-up measurements: an event filter that ends the program once the window it is
// installed on has first been painted.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace raravoz::bench {

class QuitAfterFirstPaint : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace raravoz::bench
