#pragma once

#include "core/ports.h"

#include <QImage>
#include <QWidget>

namespace kv {

// One picture button: the picture stretched to the button, no border, no focus.
class PictureButton : public QWidget, public PictureButtonPort
{
    Q_OBJECT
public:
    explicit PictureButton(int index, QWidget *parent = nullptr);

    int index() const { return m_index; }
    // Takes a picture from PictureLoader (a QImage); fails for anything else.
    void setPicture(const Picture &picture) override;
    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }

signals:
    void clicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_index;
    QImage m_image;
    bool m_pressed = false;
};

} // namespace kv
