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
    // The picture, and optionally the file of the same picture drawn at twice the density,
    // painted instead on screens above 100 %. That file is read the first time the button is
    // painted above 100 %, and kept: at 100 % it is never needed. Setting a picture without
    // one drops the old one.
    void setImage(const QImage &image, const QString &doubleDensityPath = QString());
    const QImage &image() const { return m_image; }
    // Whether a double-density file is given and not read yet.
    bool doubleDensityPending() const { return !m_doubleDensityPath.isEmpty(); }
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
    const QImage &doubleDensity();

    int m_index;
    QString m_label;
    QImage m_image;
    QString m_doubleDensityPath; // still to be read; empty once read
    QImage m_doubleDensity;
    bool m_pressed = false;
};

} // namespace kv
