// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/dialogwait.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>

namespace kv {

int waitForAnswer(QDialog *dialog)
{
    const QPointer<QDialog> guard(dialog);
    int result = QDialog::Rejected;
    QEventLoop loop;
    QObject::connect(dialog, &QDialog::finished, &loop, [&](int answer) {
        result = answer;
        loop.quit();
    });
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // Once the program is ending, exec() returns at once: no loop is entered any more.
    loop.exec();
    if (!guard || guard->isVisible()) {
        result = QDialog::Rejected; // gone, or the program is ending
        if (guard)
            guard->hide();
    }
    return result;
}

} // namespace kv
