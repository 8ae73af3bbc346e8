// The folder chooser over Qt's folder dialog.
#include <QDir>
#include <QFileDialog>

#include "ui/platform.h"

namespace raravoz::ui {

// Qt's folder dialog, modal to the owner, with the prompt as its caption, starting at the
// user's home folder and offering folders only. The path comes back with the platform's own
// separators, or empty when the user cancels.
QString QtFolderChooser::BrowseForFolder(QWidget* hWndOwner, const QString& sPrompt) {
    const QString path = QFileDialog::getExistingDirectory(hWndOwner, sPrompt, QDir::homePath(),
                                                           QFileDialog::ShowDirsOnly);
    if (path.isEmpty()) return QString();
    return QDir::toNativeSeparators(path);
}

}  // namespace raravoz::ui
