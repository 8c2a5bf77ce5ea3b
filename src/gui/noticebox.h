// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ports.h"

class QWidget;

namespace kv {

// The controller's notices as Qt message boxes over the window.
class NoticeBox : public MessageBoxPort
{
public:
    explicit NoticeBox(QWidget *owner);
    void showNotice(const QString &text, const QString &title) override;

private:
    QWidget *m_owner;
};

} // namespace kv
