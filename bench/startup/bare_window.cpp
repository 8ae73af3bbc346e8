// The yardstick for the desktop program's start-up: a bare Qt window of the main window's size,
// shown, ending as soon as it has first been painted. With BARE_WITH_LABEL=1 it also shows one
// line of text, which shows how much of the difference is the font machinery's start alone.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "bench/startup/quit_after_first_paint.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setFixedSize(344, 170);
    if (qEnvironmentVariableIntValue("BARE_WITH_LABEL") == 1) {
        auto* label = new QLabel(QStringLiteral("Version 1.3"), &window);
        label->setGeometry(176, 56, 120, 15);
    }
    raravoz::bench::QuitAfterFirstPaint quitter;
    window.installEventFilter(&quitter);
    window.show();
    return app.exec();
}
