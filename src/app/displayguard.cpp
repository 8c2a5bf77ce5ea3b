// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/displayguard.h"

#include "app/apptexts.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <cstdio>
#include <unistd.h>

namespace kv::DisplayGuard {

namespace {

QtMessageHandler s_previous = nullptr;

void duringPlatformStart(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        reportNoDisplay();
        ::_exit(1);
    }
    // Qt's own account of the failed display goes with it; the fatal line above replaces it.
    if (context.category && QByteArrayView(context.category).startsWith("qt.qpa"))
        return;
    if (s_previous)
        s_previous(type, context, message);
}

} // namespace

void watchPlatformStart()
{
    s_previous = qInstallMessageHandler(duringPlatformStart);
}

void endWatch()
{
    qInstallMessageHandler(s_previous);
}

void reportNoDisplay()
{
    std::fputs(AppTexts::noDisplay, stderr);
    std::fflush(stderr);
}

} // namespace kv::DisplayGuard
