// The desktop program's start-up helpers: the no-display message and Qt's translations.
#include "ui/start_up.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
    // Qt says why: a platform plugin that is not there, or the plugin's own reason, e.g.
    // "could not connect to display :9".
    const auto find = [](auto&& wanted) -> const HeldMessage* {
        for (const HeldMessage& held : heldMessages) {
            if (!held.text.contains('\n') && wanted(held)) return &held;
        }
        return nullptr;
    };
    const HeldMessage* missing = find([](const HeldMessage& held) {
        return held.category == "qt.qpa.plugin" && held.text.startsWith("Could not find");
    });
    const HeldMessage* platform = find([](const HeldMessage& held) {
        return held.category.starts_with("qt.qpa.") && held.category != "qt.qpa.plugin";
    });
    std::string line = std::string(guardedProgram) + ": no display could be opened";
    if (missing != nullptr) {
        line += " (" + missing->text.toStdString() + ")";
    } else if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
        line += " (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    } else if (platform != nullptr) {
        line += " (" + platform->text.toStdString() + ")";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::_Exit(1);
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

}  // namespace raravoz::ui
