// SPDX-License-Identifier: GPL-3.0-or-later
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
    // The picture, and optionally the same picture drawn at twice the density, painted
    // instead on screens above 100 %. Setting a picture without one drops the old one.
    void setImage(const QImage &image, const QImage &doubleDensity = QImage());
    const QImage &image() const { return m_image; }
    // The words on the picture: what screen readers call the button. Kept here rather than as
    // the widget's accessible name, whose change event would start the accessibility bridge
    // (and its wait on the session bus) before the launch has found out whether the bus answers.
    void setLabel(const QString &label) { m_label = label; }
    const QString &label() const { return m_label; }
    // What a full click does; also the screen reader's "Press".
    void click() { emit clicked(m_index); }

signals:
    void clicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_index;
    QString m_label;
    QImage m_image;
    QImage m_doubleDensity;
    bool m_pressed = false;
};

} // namespace kv
