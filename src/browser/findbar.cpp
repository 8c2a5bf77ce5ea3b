// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/findbar.h"

#include "browser/browsertexts.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWebEnginePage>

namespace kv {

FindBar::FindBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("findBar"));
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    auto *label = new QLabel(BrowserTexts::findLabel, this);
    m_field = new QLineEdit(this);
    m_field->setAccessibleName(BrowserTexts::findFieldName);
    label->setBuddy(m_field);
    auto *closeButton = new QToolButton(this);
    closeButton->setText(BrowserTexts::findClose);
    closeButton->setAccessibleName(BrowserTexts::findCloseName);
    layout->addWidget(label);
    layout->addWidget(m_field, 1);
    layout->addWidget(closeButton);
    connect(m_field, &QLineEdit::returnPressed, this,
            [this] { find(QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier)); });
    connect(closeButton, &QToolButton::clicked, this, &FindBar::close);
    hide();
}

void FindBar::open()
{
    show();
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void FindBar::close()
{
    if (m_page)
        m_page->findText(QString()); // clears the highlights
    hide();
    if (parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FindBar::find(bool backward)
{
    if (m_page && !m_field->text().isEmpty())
        m_page->findText(m_field->text(), backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
}

} // namespace kv
