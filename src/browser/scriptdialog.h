// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace kv {

// One of a page's script dialogs, in Chinese: a title that names the sender (the page's
// host), the text as plain text, as it is given (the page cuts its message to fit first, see
// ScriptDialogPolicy::shownText), and, when offerStop, the box that stops the page's dialogs.
// Accepted means 确定 (or 离开).
class ScriptDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Kind { Alert, Confirm, Prompt, Leave };

    ScriptDialog(Kind kind, const QString &sender, const QString &text, const QString &defaultValue,
                 bool offerStop, QWidget *parent);

    QString value() const;
    bool stopTicked() const;

private:
    QLineEdit *m_value = nullptr;
    QCheckBox *m_stop = nullptr;
};

} // namespace kv
