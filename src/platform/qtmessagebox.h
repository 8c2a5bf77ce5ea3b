#pragma once

#include "imessagebox.h"

class QWidget;

namespace kv {

class QtMessageBox : public IMessageBox
{
public:
    explicit QtMessageBox(QWidget *owner);
    void msgBox(const QString &prompt, const QString &title) override;

private:
    QWidget *m_owner;
};

} // namespace kv
