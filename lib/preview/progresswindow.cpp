/*
 * Runs a job under a window-modal progress window whose range is unknown (0 to 0) until the job's
 * callback gives a total; each call moves the bar and tells the job whether to keep going.
 */
#include "progresswindow.h"

#include <QProgressDialog>

bool runWithProgress(QWidget *parent, const QString &caption,
                     std::function<void(ProgressCallback)> work) {
    QProgressDialog dialog(caption, QStringLiteral("Отмена"), 0, 0, parent);
    dialog.setWindowTitle(caption);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(300);
    // The window stays open at its last value until the run returns, instead of resetting or
    // closing when the bar fills.
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    // setValue on a modal progress window lets events through, so cancelling is heard.
    work([&dialog](int done, int total) {
        if (dialog.maximum() != total)
            dialog.setMaximum(std::max(total, 0));
        dialog.setValue(std::clamp(done, 0, std::max(total, 0)));
        return !dialog.wasCanceled();
    });
    return !dialog.wasCanceled();
}
