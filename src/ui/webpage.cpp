#include "webpage.h"

namespace kv {

WebPage::WebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
}

} // namespace kv
