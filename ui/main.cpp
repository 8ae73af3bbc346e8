#include <QApplication>
#include <QEvent>

#include "core/page_options.h"
#include "ui/form1.h"
#include "ui/platform.h"

namespace {

// For start-up measurements: ends the program once the window has first been painted.
class QuitAfterFirstPaint : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(raravoz::ui::ProgramIcon());

    raravoz::PageOptions options;
    raravoz::ui::QtFolderChooser chooser;
    raravoz::ui::QtBeeper beeper;
    raravoz::ui::QtWarningBox warnings;
    raravoz::ui::QtCommonDialog dlg1;
    raravoz::ui::Platform platform{chooser, beeper, warnings, dlg1};

    raravoz::ui::Form1 form(options, platform);
    QuitAfterFirstPaint quitter;
    if (qEnvironmentVariableIntValue("RARAVOZ_QUIT_AFTER_SHOW") == 1) {
        form.installEventFilter(&quitter);
    }
    form.show();
    return app.exec();
}
