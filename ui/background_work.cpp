// Work off the UI thread with a progress dialog that appears when the work takes a while.
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <thread>

#include "ui/platform.h"

namespace raravoz::ui {

QString ProgressText(const WorkProgress& progress) {
    if (progress.cancel.load()) return QStringLiteral("Stopping...");
    const std::size_t total = progress.total.load();
    if (total == 0) return QStringLiteral("Making thumbnails...");
    return QStringLiteral("Making thumbnails: %1 of %2")
        .arg(static_cast<qulonglong>(progress.done.load()))
        .arg(static_cast<qulonglong>(total));
}

void QtBackgroundWork::Run(WindowHandle owner, const std::string& title, WorkProgress& progress,
                           const std::function<void()>& work) {
    QEventLoop loop;
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        finished.store(true);
        // Queued to the loop's thread; a loop that no longer runs, or is gone, drops it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    // Until the delay the window is painted and takes no input, as while a plain page is
    // written; then the modal dialog keeps the input from it.
    QTimer::singleShot(delay_, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished.load()) {
        QProgressDialog dialog(ProgressText(progress), QStringLiteral("Cancel"), 0, 0,
                               OwnerWidget(owner));
        dialog.setObjectName(QStringLiteral("progress"));
        dialog.setWindowTitle(QString::fromStdString(title));
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        dialog.setMinimumDuration(0);
        const auto update = [&] {
            const auto total = static_cast<int>(std::min<std::size_t>(progress.total, INT_MAX));
            if (total != 0 && dialog.maximum() != total) dialog.setMaximum(total);
            if (total != 0) {
                dialog.setValue(static_cast<int>(std::min<std::size_t>(progress.done, total)));
            }
            dialog.setLabelText(ProgressText(progress));
        };
        // Cancel, Escape and the close box all cancel; the dialog stays until the work stops.
        QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
            progress.cancel.store(true);
            update();
            dialog.show();
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &dialog, update);
        poll.start(100);
        update();
        dialog.show();
        while (!finished.load()) loop.exec();
        poll.stop();
        dialog.hide();
    }
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace raravoz::ui
