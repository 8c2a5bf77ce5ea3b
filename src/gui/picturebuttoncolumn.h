// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platformerror.h"
#include "gui/picturebutton.h"

#include <QMap>
#include <QPointer>

namespace kv {

// The picture buttons looked up by button index; an index with no button fails.
class PictureButtonColumn : public ButtonColumnPort
{
public:
    void add(PictureButton *button) { m_buttons.insert(button->index(), button); }
    PictureButton *at(int index) const { return m_buttons.value(index); }

    PictureButtonPort &button(int index) override
    {
        PictureButton *b = m_buttons.value(index);
        if (!b)
            throw PlatformError("no button with this index");
        return *b;
    }

private:
    QMap<int, QPointer<PictureButton>> m_buttons;
};

} // namespace kv
