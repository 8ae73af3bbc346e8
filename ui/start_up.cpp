// The desktop program's start-up: --help and --version on the terminal, one plain line when no
// display can be opened, and Qt's translations of its own dialogs.
#include "ui/start_up.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/page_options.h"
#include "core/quoted_name.h"
#include "raravoz/maker.h"
#include "ui/form1.h"
#include "ui/platform.h"
#include "ui/widget_support.h"

namespace raravoz::ui {
namespace {

struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};

const char* guardedProgram = nullptr;
QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> heldMessages;

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        heldMessages.push_back({type, context.category ? context.category : "", text});
        return;
    }
    // The one fatal error of creating the application is that no platform plugin could
    // start, that is no display could be opened; Qt would abort with a page of advice.
    // Qt says why: a platform plugin that is not there, or each platform's own reason, e.g.
    // "could not connect to display :9" or "Failed to create wl_display (...)".
    std::string missing;
    std::string reasons;
    for (const HeldMessage& held : heldMessages) {
        const QString text = held.text.trimmed();
        if (text.contains('\n')) continue;
        if (held.category == "qt.qpa.plugin") {
            if (missing.empty() && text.startsWith("Could not find"))
                missing = TerminalSafe(text.toStdString());
        } else if ((held.category.starts_with("qt.qpa.") ||
                    text.contains(QStringLiteral("display"), Qt::CaseInsensitive)) &&
                   !text.endsWith(QStringLiteral("display"))) {  // no display name: not set
            reasons += (reasons.empty() ? "" : "; ") + TerminalSafe(text.toStdString());
        }
    }
    std::string line = std::string(guardedProgram) + ": no display could be opened";
    if (!missing.empty()) {
        line += " (" + missing + ")";
    } else if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
        line += " (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    } else if (!reasons.empty()) {
        line += " (" + reasons + ")";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// --help and --version are answered on the terminal before any display is opened; every other
// argument is Qt's (-platform NAME, -style NAME...), left to QApplication. Returns the exit
// status when the program has answered.
std::optional<int> AnswerOnTheTerminal(int argc, char** argv, const char* programName) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    // Qt's own options are single-dash words, such as -platform.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("show this help and exit"));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("show the version and exit"));
    parser.addOption(help);
    parser.addOption(version);
    parser.parse(arguments);  // Qt's options are unknown to it, which is no error here
    std::string text;
    if (parser.isSet(help)) {
        const std::string program = programName;
        text = "Usage: " + program +
               " [QT-OPTIONS]\n"
               "Open the Raravoz window, which writes raravoz.htm, a web page of the pictures,\n"
               "into a folder.\n"
               "\n"
               "  -h, --help                 show this help and exit\n"
               "      --version              show the version and exit\n"
               "\n"
               "Qt's own options are taken too, such as -platform NAME and -style NAME.\n";
    } else if (parser.isSet(version)) {
        text = std::string(programName) + " " + kVersion + "\n";
    } else {
        return std::nullopt;
    }
    const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    if (!written) std::fprintf(stderr, "%s: cannot write to standard output\n", programName);
    return written ? 0 : 1;
}

}  // namespace

NoDisplayGuard::NoDisplayGuard(const char* programName) {
    guardedProgram = programName;
    heldMessages.clear();
    previousHandler = qInstallMessageHandler(HoldMessage);
}

NoDisplayGuard::~NoDisplayGuard() {
    Done();
}

void NoDisplayGuard::Done() {
    if (guardedProgram == nullptr) return;
    guardedProgram = nullptr;
    qInstallMessageHandler(previousHandler);
    std::vector<HeldMessage> held;
    held.swap(heldMessages);
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        qt_message_output(message.type, context, message.text);
    }
}

bool LoadQtTranslations(QCoreApplication& app, const QLocale& locale) {
    // Parented to the application, so the translator lives as long as it does.
    auto* translator = new QTranslator(&app);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

int RunDesktopProgram(int argc, char** argv, const char* programName,
                      const std::function<void(QWidget& mainWindow)>& beforeShow) {
    if (const std::optional<int> status = AnswerOnTheTerminal(argc, argv, programName)) {
        return *status;
    }
    NoDisplayGuard noDisplay(programName);
    QApplication app(argc, argv);
    noDisplay.Done();
    QGuiApplication::setDesktopFileName(QStringLiteral(RARAVOZ_APP_ID));
    LoadQtTranslations(app);
    QApplication::setWindowIcon(ProgramIcon());

    PageOptions options;
    QtFolderChooser chooser;
    QtBeeper beeper;
    QtWarningBox warnings;
    QtCommonDialog dlg1;
    Platform platform{chooser, beeper, warnings, dlg1};
    const std::unique_ptr<Thumbnailer> thumbnailer = MakeThumbnailer();
    QtBackgroundWork background;
    std::optional<DesktopThumbnails> thumbnails;
    if (thumbnailer)
        platform.thumbnails = &thumbnails.emplace(DesktopThumbnails{*thumbnailer, background});

    Form1 form(options, platform);
    if (beforeShow) beforeShow(form);
    form.show();
    return app.exec();
}

}  // namespace raravoz::ui
