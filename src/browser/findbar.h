// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLineEdit;
class QWebEnginePage;

namespace kv {

// A small bar at the foot of the browser pane that finds text on the page: Enter for the
// next match, Shift+Enter for the one before, Esc closes it and clears the highlights.
class FindBar : public QWidget
{
    Q_OBJECT
public:
    explicit FindBar(QWidget *parent = nullptr);

    void setPage(QWebEnginePage *page) { m_page = page; }
    void open();
    void close();
    QLineEdit *field() const { return m_field; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void find(bool backward);

    QLineEdit *m_field = nullptr;
    QWebEnginePage *m_page = nullptr;
};

} // namespace kv
