// What the desktop program does before and around creating its QApplication: a plain message
// when no display can be opened, and Qt's own translations for Qt's dialogs.
#pragma once

#include <QLocale>
#include <functional>

class QCoreApplication;
class QWidget;

namespace raravoz::ui {

// While it lives, Qt's messages are held back; when Qt cannot open any display while the
// application is created (which Qt reports as a fatal error and an abort), the program prints
// one line saying so and exits with status 1. Done() hands the held messages on to the
// previous message handler and puts it back; the destructor does the same.
class NoDisplayGuard {
  public:
    explicit NoDisplayGuard(const char* programName);
    ~NoDisplayGuard();
    NoDisplayGuard(const NoDisplayGuard&) = delete;
    NoDisplayGuard& operator=(const NoDisplayGuard&) = delete;

    void Done();
};

// Loads Qt's translations of its own texts (the buttons of message boxes, the file, folder and
// colour dialogs) for the locale into the application. Returns false when Qt has none for it.
bool LoadQtTranslations(QCoreApplication& app, const QLocale& locale = QLocale());

// Runs the desktop program: answers --help and --version on the terminal without opening a
// display; otherwise the application, Qt's translations, the program icon and the main
// window over the real platform parts, until the last window closes. beforeShow, when given,
// sees the main window just before it is shown (the start-up benchmark ends it there).
int RunDesktopProgram(int argc, char** argv, const char* programName,
                      const std::function<void(QWidget& mainWindow)>& beforeShow = {});

}  // namespace raravoz::ui
