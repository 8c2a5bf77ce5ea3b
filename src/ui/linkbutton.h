#pragma once

#include "platform/iimagearray.h"

#include <QImage>
#include <QWidget>

namespace kv {

// One picture button: the picture stretched to the button, no border, no focus.
class LinkButton : public QWidget, public IImage
{
    Q_OBJECT
public:
    LinkButton(qint16 index, QWidget *parent = nullptr);

    qint16 index() const { return m_index; }
    void setPicture(const Picture &picture) override;
    const QImage &image() const { return m_image; }
    // What a full click does; also the screen reader's "Press".
    void click() { emit clicked(m_index); }

signals:
    void clicked(qint16 index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    qint16 m_index;
    QImage m_image;
    bool m_pressed = false;
};

} // namespace kv
