// The desktop program's start-up helpers: Qt's translations for Qt's own dialogs, and the
// messages held back while the application is created.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QString>
#include <vector>

#include "ui/start_up.h"

namespace raravoz::ui {
namespace {

// Qt's dialogs speak the user's language; the most recently loaded language is the one used.
TEST(StartUp, QtDialogsFollowTheLocale) {
    struct Case {
        QLocale locale;
        const char* cancel;
        const char* lookIn;
    };
    const std::vector<Case> cases = {
        {QLocale(QLocale::German, QLocale::Germany), "Abbrechen", "Suchen in:"},
        {QLocale(QLocale::French, QLocale::France), "Annuler", "Voir dans :"},
        {QLocale(QLocale::Portuguese, QLocale::Brazil), "Cancelar", "Procurar em:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        ASSERT_TRUE(LoadQtTranslations(*qApp, c.locale))
            << "Qt's translations are missing (Debian package qt6-translations-l10n)";
        const QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().toStdString(), c.cancel);
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:").toStdString(), c.lookIn);
    }
}

TEST(StartUp, LocaleWithoutQtTranslationsLoadsNothing) {
    const QString before = QCoreApplication::translate("QFileDialog", "Look in:");
    EXPECT_FALSE(LoadQtTranslations(*qApp, QLocale(QLocale::Swahili)));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), before);
}

std::vector<std::pair<QString, QString>> caught;
void Catch(QtMsgType, const QMessageLogContext& context, const QString& text) {
    caught.emplace_back(QString::fromUtf8(context.category), text);
}

// Messages Qt gives while the application is created are held, not lost: Done() hands them
// on, with their category, to the handler that was there before.
TEST(StartUp, HeldMessagesReachThePreviousHandler) {
    const QtMessageHandler original = qInstallMessageHandler(Catch);
    caught.clear();
    {
        NoDisplayGuard guard("test");
        qWarning("first");
        qCritical("second");
        EXPECT_TRUE(caught.empty());
        guard.Done();
        ASSERT_EQ(caught.size(), 2u);
        EXPECT_EQ(caught[0].first, QString("default"));
        EXPECT_EQ(caught[0].second, QString("first"));
        EXPECT_EQ(caught[1].second, QString("second"));
        qWarning("after");
        ASSERT_EQ(caught.size(), 3u);
    }
    EXPECT_EQ(caught.size(), 3u);  // the destructor after Done() hands on nothing twice
    qInstallMessageHandler(original);
}

}  // namespace
}  // namespace raravoz::ui
