// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/noticebox.h"

#include <QMessageBox>

namespace kv {

NoticeBox::NoticeBox(QWidget *owner)
    : m_owner(owner)
{
}

void NoticeBox::showNotice(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, m_owner);
    box.setObjectName(QStringLiteral("notice"));
    box.exec();
}

} // namespace kv
