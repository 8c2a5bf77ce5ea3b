#include "linkbutton.h"

#include "platform/platformerror.h"
#include "platform/qtpictureloader.h"

#include <QMouseEvent>
#include <QPainter>

namespace kv {

LinkButton::LinkButton(qint16 index, QWidget *parent)
    : QWidget(parent)
    , m_index(index)
{
    setObjectName(QStringLiteral("imgLink%1").arg(index));
    setFocusPolicy(Qt::NoFocus);
}

void LinkButton::setPicture(const Picture &picture)
{
    if (!picture) {
        m_image = QImage();
    } else {
        const auto *qtPicture = dynamic_cast<const QtPicture *>(picture.get());
        if (!qtPicture)
            throw PlatformError("foreign picture");
        m_image = qtPicture->image;
    }
    update();
}

void LinkButton::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), m_image); // stretched, aspect ratio not kept
}

void LinkButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void LinkButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        this->click();
}

} // namespace kv
