// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/scriptdialog.h"

#include "browser/scriptdialogpolicy.h"
#include "browser/browsertexts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

ScriptDialog::ScriptDialog(Kind kind, const QString &sender, const QString &text, const QString &defaultValue,
                           bool offerStop, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("scriptDialog"));
    const bool leave = kind == Kind::Leave;
    setWindowTitle(leave ? BrowserTexts::leaveTitle : BrowserTexts::scriptDialogTitle(sender));

    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("scriptMessage"));
    // Never rich text: a page must not draw its own content into the panel's dialog.
    label->setTextFormat(Qt::PlainText);
    label->setText(leave ? BrowserTexts::leaveText : text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMaximumWidth(fontMetrics().averageCharWidth() * ScriptDialogPolicy::MaxLineLength);
    layout->addWidget(label);

    if (kind == Kind::Prompt) {
        m_value = new QLineEdit(defaultValue, this);
        m_value->setObjectName(QStringLiteral("promptValue"));
        m_value->selectAll();
        layout->addWidget(m_value);
    }
    if (offerStop) {
        m_stop = new QCheckBox(BrowserTexts::stopDialogsLabel, this);
        m_stop->setObjectName(QStringLiteral("stopDialogs"));
        layout->addWidget(m_stop);
    }

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *yes = buttons->addButton(leave ? BrowserTexts::leaveLabel : BrowserTexts::okLabel,
                                          QDialogButtonBox::AcceptRole);
    if (kind != Kind::Alert)
        buttons->addButton(leave ? BrowserTexts::stayLabel : BrowserTexts::cancelLabel, QDialogButtonBox::RejectRole);
    yes->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (m_value)
        m_value->setFocus();
    else
        yes->setFocus();
}

QString ScriptDialog::value() const
{
    return m_value ? m_value->text() : QString();
}

bool ScriptDialog::stopTicked() const
{
    return m_stop && m_stop->isChecked();
}

} // namespace kv
