#include "qtmessagebox.h"

#include <QMessageBox>

namespace kv {

QtMessageBox::QtMessageBox(QWidget *owner)
    : m_owner(owner)
{
}

void QtMessageBox::msgBox(const QString &prompt, const QString &title)
{
    QMessageBox box(QMessageBox::NoIcon, title, prompt, QMessageBox::Ok, m_owner);
    box.setObjectName(QStringLiteral("notice"));
    box.exec();
}

} // namespace kv
