// The warning box over Qt's message box.
#include <QMessageBox>

#include "ui/platform.h"

namespace raravoz::ui {

void QtWarningBox::Warn(QWidget* parent, const QString& title, const QString& message) {
    QMessageBox::warning(parent, title, message);
}

}  // namespace raravoz::ui
