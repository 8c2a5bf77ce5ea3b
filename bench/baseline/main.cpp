// SPDX-License-Identifier: GPL-3.0-or-later
// The floor the panel is measured against: the smallest Qt WebEngine program that shows one
// view of the panel's client size with the panel's first page. It prints when that page has
// loaded, in the same form as the panel's start-up trace.
#include "core/tracemark.h"
#include "communityaddresses.h"
#include "gui/mainwindow.h"

#include <QApplication>
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);

    QWebEngineView view;
    view.setWindowTitle(QStringLiteral("kvbaseline"));
    view.resize(kv::MainWindow::ClientSize);
    QObject::connect(
        &view, &QWebEngineView::loadFinished, &view, &kv::printLoadTrace, Qt::SingleShotConnection);
    view.load(QUrl(Community::HomePageUrl));
    view.show();
    return QApplication::exec();
}
