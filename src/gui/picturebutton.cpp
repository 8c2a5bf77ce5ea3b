// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/picturebutton.h"

#include "core/platformerror.h"

#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace kv {

PictureButton::PictureButton(int index, QWidget *parent)
    : QWidget(parent)
    , m_index(index)
{
    setObjectName(QStringLiteral("pictureButton%1").arg(index));
    setFocusPolicy(Qt::NoFocus);
}

void PictureButton::setPicture(const Picture &picture)
{
    if (picture.isNull()) {
        setImage(QImage());
        return;
    }
    if (picture.metaType() != QMetaType::fromType<QImage>())
        throw PlatformError("not a loaded picture");
    setImage(picture.value<QImage>());
}

void PictureButton::setImage(const QImage &image, const QString &doubleDensityPath)
{
    m_image = image;
    m_doubleDensityPath = doubleDensityPath;
    m_doubleDensity = QImage();
    update();
}

const QImage &PictureButton::doubleDensity()
{
    // Read once: a file that is missing or not a picture leaves the 1x picture in use.
    if (!m_doubleDensityPath.isEmpty())
        m_doubleDensity = QImage(std::exchange(m_doubleDensityPath, QString()));
    return m_doubleDensity;
}

void PictureButton::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Chosen at paint time: the window may move to a screen of another scale.
    const bool dense = devicePixelRatioF() > 1 && !doubleDensity().isNull();
    p.drawImage(rect(), dense ? m_doubleDensity : m_image); // stretched, aspect ratio not kept
}

void PictureButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void PictureButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        this->click();
}

} // namespace kv
