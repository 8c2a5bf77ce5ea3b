// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ports.h"

#include <QWidget>

namespace kv {

// The frame around the button column: a plain etched group-box border whose inside is the
// window's own colour. Drawn by hand because styles shade a group box's inside.
class ButtonFrame : public QWidget, public ButtonFramePort
{
    Q_OBJECT
public:
    explicit ButtonFrame(QWidget *parent = nullptr);

    float width() const override;
    void setHeight(float height) override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kv
