// Work off the UI thread with a progress dialog that appears when the work takes a while.
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>

#include "forms/progress_text.h"
#include "forms/work_thread.h"
#include "ui/platform.h"

namespace raravoz::ui {

namespace {

QString ProgressLabel(const WorkProgress& progress) {
    return QString::fromStdString(forms::ProgressText(progress));
}

}  // namespace

void QtBackgroundWork::Run(WindowHandle owner, const std::string& title, WorkProgress& progress,
                           const std::function<void()>& work) {
    QEventLoop loop;
    // Queued to the loop's thread; a loop that no longer runs, or is gone, drops it.
    forms::WorkThread worker(work, [&loop] {
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    // Until the delay the window is painted and takes no input, as while a plain page is
    // written; then the modal dialog keeps the input from it.
    QTimer::singleShot(delay_, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!worker.Finished()) {
        QProgressDialog dialog(ProgressLabel(progress), QStringLiteral("Cancel"), 0, 0,
                               OwnerWidget(owner));
        dialog.setObjectName(QStringLiteral("progress"));
        dialog.setWindowTitle(QString::fromStdString(title));
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        dialog.setMinimumDuration(0);
        // A width that fits the longest count, so the dialog never grows as the count gains
        // digits: the one it takes for the widest text.
        dialog.setLabelText(QString::fromStdString(forms::WidestProgressText()));
        dialog.setFixedWidth(dialog.sizeHint().width());
        dialog.setLabelText(ProgressLabel(progress));
        const auto update = [&] {
            const auto total = static_cast<int>(std::min<std::size_t>(progress.total, INT_MAX));
            if (total != 0 && dialog.maximum() != total) dialog.setMaximum(total);
            if (total != 0) {
                dialog.setValue(static_cast<int>(std::min<std::size_t>(progress.done, total)));
            }
            dialog.setLabelText(ProgressLabel(progress));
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
        while (!worker.Finished()) loop.exec();
        poll.stop();
        dialog.hide();
    }
    if (const std::exception_ptr failure = worker.Join()) std::rethrow_exception(failure);
}

}  // namespace raravoz::ui
