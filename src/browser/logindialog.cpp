// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/logindialog.h"

#include "browser/browsertexts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

LoginDialog::LoginDialog(const QString &sender, bool secure, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("loginDialog"));
    setWindowTitle(BrowserTexts::loginTitle);

    auto *layout = new QVBoxLayout(this);
    QString text = BrowserTexts::loginText(sender);
    if (!secure)
        text += QLatin1Char('\n') + BrowserTexts::loginInsecureText;
    auto *label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    layout->addWidget(label);

    auto *form = new QFormLayout;
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("userName"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(BrowserTexts::userNameLabel, m_user);
    form->addRow(BrowserTexts::passwordLabel, m_password);
    layout->addLayout(form);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *login = buttons->addButton(BrowserTexts::loginLabel, QDialogButtonBox::AcceptRole);
    buttons->addButton(BrowserTexts::cancelLabel, QDialogButtonBox::RejectRole);
    login->setDefault(true);
    login->setEnabled(false);
    connect(m_user, &QLineEdit::textChanged, login, [login](const QString &user) { login->setEnabled(!user.isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_user->setFocus();
}

QString LoginDialog::userName() const
{
    return m_user->text();
}

QString LoginDialog::password() const
{
    return m_password->text();
}

} // namespace kv
