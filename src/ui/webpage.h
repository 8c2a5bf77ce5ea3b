#pragma once

#include <QWebEnginePage>

namespace kv {

// All web policy of the pane lives here: the view only hosts the page.
class WebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    WebPage(QWebEngineProfile *profile, QObject *parent = nullptr);
};

} // namespace kv
