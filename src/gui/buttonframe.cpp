// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/buttonframe.h"

#include "core/platformerror.h"
#include "gui/windowcolours.h"

#include <QPainter>
#include <QtMath>

namespace kv {

ButtonFrame::ButtonFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("buttonFrame"));
    setFocusPolicy(Qt::NoFocus);
}

float ButtonFrame::width() const
{
    return static_cast<float>(QWidget::width());
}

void ButtonFrame::setHeight(float height)
{
    if (!(height >= 0))
        throw PlatformError("invalid frame height");
    resize(QWidget::width(), qRound(height));
}

void ButtonFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), WindowColours::background());
    // An empty-caption group box: its top line sits half a text line below the frame's top.
    constexpr int top = 6;
    const int right = QWidget::width() - 1;
    const int bottom = QWidget::height() - 1;
    if (bottom <= top + 1)
        return;
    p.setPen(WindowColours::etchDark());
    p.drawRect(QRect(QPoint(0, top), QPoint(right - 1, bottom - 1)));
    p.setPen(WindowColours::etchLight());
    p.drawLine(1, top + 1, right - 2, top + 1);
    p.drawLine(1, top + 1, 1, bottom - 2);
    p.drawLine(0, bottom, right, bottom);
    p.drawLine(right, top, right, bottom);
}

} // namespace kv
