#pragma once

#include "linkbutton.h"
#include "platform/platformerror.h"

#include <QMap>
#include <QPointer>

namespace kv {

// The buttons looked up by element index; an index with no element fails.
class LinkButtonArray : public IImageArray
{
public:
    void add(LinkButton *button) { m_buttons.insert(button->index(), button); }
    LinkButton *button(int index) const { return m_buttons.value(index); }

    IImage &item(int index) override
    {
        LinkButton *b = m_buttons.value(index);
        if (!b)
            throw PlatformError("no button with this index");
        return *b;
    }

private:
    QMap<int, QPointer<LinkButton>> m_buttons;
};

} // namespace kv
