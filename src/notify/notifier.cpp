// SPDX-License-Identifier: GPL-3.0-or-later
#include "notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>

Notifier::Notifier(LaunchLog log, Mode mode, QString reply, QObject *parent)
    : QObject(parent), m_log(std::move(log)), m_mode(mode), m_reply(std::move(reply))
{
}

QString Notifier::Notify(const QString &productId, const QString &otherInfo)
{
    emit called();
    if (!m_log.append(message().service(), productId, otherInfo)) {
        sendErrorReply(QStringLiteral("KVNotify.Error.NotRecorded"),
                       QStringLiteral("Cannot write %1").arg(m_log.path()));
        return {};
    }
    switch (m_mode) {
    case Mode::Answer:
        break;
    case Mode::Fail:
        sendErrorReply(QStringLiteral("KVNotify.Error.Failed"),
                       QStringLiteral("Notify failed on request"));
        return {};
    case Mode::Hang:
        // Taking the reply over and never sending it leaves the caller waiting.
        setDelayedReply(true);
        return {};
    }
    return m_reply.isNull() ? productId : m_reply;
}
