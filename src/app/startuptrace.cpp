// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startuptrace.h"

#include <QEvent>
#include <QWidget>

namespace kv {

namespace {

class PaintWatcher : public QObject
{
public:
    explicit PaintWatcher(QWidget *window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            traceMark("paint");
            watched->removeEventFilter(this);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void traceStartup(QWidget *window)
{
    new PaintWatcher(window);
}

} // namespace kv
