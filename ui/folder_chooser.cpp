// The folder chooser over Qt's folder dialog.
#include <QDir>
#include <QFileDialog>

#include "ui/platform.h"
#include "ui/widget_support.h"

namespace raravoz::ui {

// Qt's folder dialog, modal to the owner, with the prompt as its caption, starting at the
// user's home folder and offering folders only. The path comes back with the platform's own
// separators, or empty when the user cancels.
std::string QtFolderChooser::BrowseForFolder(WindowHandle hWndOwner, const std::string& sPrompt) {
    const QString path =
        QFileDialog::getExistingDirectory(OwnerWidget(hWndOwner), QString::fromStdString(sPrompt),
                                          QDir::homePath(), QFileDialog::ShowDirsOnly);
    if (path.isEmpty()) return {};
    return NarrowText(QDir::toNativeSeparators(path));
}

}  // namespace raravoz::ui
