// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launchlog.h"

#include <QDBusContext>
#include <QObject>

// The object /KVNotify/CNotify: records each Notify call and answers with the product
// identifier. The test modes make it answer with an error or not at all.
class Notifier : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "KVNotify.CNotify")

public:
    enum class Mode { Answer, Fail, Hang };

    Notifier(LaunchLog log, Mode mode, QString reply, QObject *parent = nullptr);

public slots:
    Q_SCRIPTABLE QString Notify(const QString &productId, const QString &otherInfo);

signals:
    void called();

private:
    LaunchLog m_log;
    Mode m_mode;
    QString m_reply;
};
