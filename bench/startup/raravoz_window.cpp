// The desktop program's start-up for measurement: the program's own start, ending as soon as
// the main window has first been painted.
#include <QWidget>

#include "bench/startup/quit_after_first_paint.h"
#include "ui/start_up.h"

int main(int argc, char** argv) {
    raravoz::bench::QuitAfterFirstPaint quitter;
    return raravoz::ui::RunDesktopProgram(argc, argv, "bench_raravoz_window", [&](QWidget& window) {
        window.installEventFilter(&quitter);
    });
}
