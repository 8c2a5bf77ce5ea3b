// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLineEdit;

namespace kv {

// The question a site's login request (HTTP 401) raises: user name and password, 登录 or
// 取消. 登录 needs a user name; nothing is filled in that the user has not typed. sender
// names the site; over a connection that is not secure the question says so.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    LoginDialog(const QString &sender, bool secure, QWidget *parent);

    QString userName() const;
    QString password() const;

private:
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
};

} // namespace kv
