// The warning box over Qt's message box.
#include <QMessageBox>

#include "ui/platform.h"
#include "ui/widget_support.h"

namespace raravoz::ui {

// The message may carry a path in the file system's encoding.
void QtWarningBox::Warn(WindowHandle owner, const std::string& title, const std::string& message) {
    QMessageBox::warning(OwnerWidget(owner), QString::fromStdString(title), WideText(message));
}

}  // namespace raravoz::ui
