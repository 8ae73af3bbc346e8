// The desktop program's start-up for measurement: the same window library and platform parts
// as the program, ending as soon as the main window has first been painted.
#include <QApplication>

#include "bench/startup/quit_after_first_paint.h"
#include "core/page_options.h"
#include "ui/form1.h"
#include "ui/platform.h"
#include "ui/start_up.h"
#include "ui/widget_support.h"

int main(int argc, char** argv) {
    raravoz::ui::NoDisplayGuard noDisplay("bench_raravoz_window");
    QApplication app(argc, argv);
    noDisplay.Done();
    QGuiApplication::setDesktopFileName(QStringLiteral(RARAVOZ_APP_ID));
    raravoz::ui::LoadQtTranslations(app);
    QApplication::setWindowIcon(raravoz::ui::ProgramIcon());

    raravoz::PageOptions options;
    raravoz::ui::QtFolderChooser chooser;
    raravoz::ui::QtBeeper beeper;
    raravoz::ui::QtWarningBox warnings;
    raravoz::ui::QtCommonDialog dlg1;
    raravoz::ui::Platform platform{chooser, beeper, warnings, dlg1};

    raravoz::ui::Form1 form(options, platform);
    raravoz::bench::QuitAfterFirstPaint quitter;
    form.installEventFilter(&quitter);
    form.show();
    return app.exec();
}
