// dlg1 over Qt's colour and file-open dialogs.
#include <QColor>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>

#include "ui/platform.h"
#include "ui/widget_support.h"

namespace raravoz::ui {

// Qt's colour dialog, modal to the owner, opening at the colour set. A cancel is a failure, so
// the caller can set the colour back to its default.
void QtCommonDialog::ShowColor(WindowHandle owner) {
    const QColor start(static_cast<int>(color_ & 0xFF), static_cast<int>((color_ >> 8) & 0xFF),
                       static_cast<int>((color_ >> 16) & 0xFF));
    const QColor chosen = QColorDialog::getColor(start, OwnerWidget(owner));
    if (!chosen.isValid()) throw DialogCancelled();
    const QRgb rgb = chosen.rgb();
    // The platform's colour layout: red in the lowest byte, then green, then blue.
    color_ = static_cast<std::uint32_t>(qRed(rgb)) |
             (static_cast<std::uint32_t>(qGreen(rgb)) << 8) |
             (static_cast<std::uint32_t>(qBlue(rgb)) << 16);
}

// Qt's file-open dialog, modal to the owner, offering pictures first and then every file.
// The path comes back with the platform's own separators; a cancel is a failure.
void QtCommonDialog::ShowOpen(WindowHandle owner) {
    const QString path = QFileDialog::getOpenFileName(
        OwnerWidget(owner), QString(), QString(),
        QStringLiteral("Images (*.gif *.jpg *.jpeg *.bmp *.png);;All files (*)"));
    if (path.isEmpty()) throw DialogCancelled();
    fileName_ = NarrowText(QDir::toNativeSeparators(path));
}

}  // namespace raravoz::ui
