// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace kv {

// One of a page's script dialogs, in Chinese: a title that names the page's host, the
// page's message as plain text (cut to fit, see ScriptDialogPolicy::shownText), and, when
// the page keeps opening dialogs, the box that stops them. Accepted means 确定 (or 离开).
class ScriptDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Kind { Alert, Confirm, Prompt, Leave };

    ScriptDialog(Kind kind, const QString &sender, const QString &message, const QString &defaultValue,
                 bool offerStop, QWidget *parent);

    QString value() const;
    bool stopTicked() const;

private:
    QLineEdit *m_value = nullptr;
    QCheckBox *m_stop = nullptr;
};

} // namespace kv
