// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/accessibility.h"

#include "gui/buttonframe.h"
#include "gui/mainwindow.h"
#include "gui/picturebutton.h"

#include <QAccessibleWidget>

namespace kv::Accessibility {

namespace {

class AccessiblePictureButton : public QAccessibleWidget
{
public:
    explicit AccessiblePictureButton(PictureButton *button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return static_cast<PictureButton *>(widget())->label();
        case QAccessible::Description:
            return widget()->toolTip();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &actionName) override
    {
        // Exactly what a click does: the same signal, so the same handler.
        if (actionName == pressAction() && widget()->isVisible())
            static_cast<PictureButton *>(widget())->click();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// The button column: only the buttons a sighted user can see.
class AccessibleButtonFrame : public QAccessibleWidget
{
public:
    explicit AccessibleButtonFrame(ButtonFrame *frame)
        : QAccessibleWidget(frame, QAccessible::Grouping)
    {
    }

    int childCount() const override { return int(visibleButtons().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<PictureButton *> buttons = visibleButtons();
        return index >= 0 && index < buttons.size() ? QAccessible::queryAccessibleInterface(buttons.at(index))
                                                    : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(visibleButtons().indexOf(qobject_cast<PictureButton *>(child->object()))) : -1;
    }

private:
    QList<PictureButton *> visibleButtons() const
    {
        QList<PictureButton *> buttons;
        for (PictureButton *b : widget()->findChildren<PictureButton *>(Qt::FindDirectChildrenOnly)) {
            if (b->isVisibleTo(widget()))
                buttons << b;
        }
        return buttons;
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (auto *button = qobject_cast<PictureButton *>(object))
        return new AccessiblePictureButton(button);
    if (auto *frame = qobject_cast<ButtonFrame *>(object))
        return new AccessibleButtonFrame(frame);
    if (auto *window = qobject_cast<MainWindow *>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

} // namespace

void install()
{
    QAccessible::installFactory(factory);
}

} // namespace kv::Accessibility
