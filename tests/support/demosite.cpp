// SPDX-License-Identifier: GPL-3.0-or-later
#include "demosite.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

DemoSite::DemoSite() = default;

// Asks the server to end, waits up to 5 s, then kills it; the last wait lets QProcess collect the
// ended process before the member is destroyed.
DemoSite::~DemoSite()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(2000);
    }
}

// Port 0 lets the system pick a free port, so tests can run side by side; the server then prints
// the one it got. False when it does not start or prints no usable port.
bool DemoSite::start(const QStringList &extraArgs)
{
    m_server.setProgram(QStringLiteral("python3"));
    m_server.setArguments(QStringList{QStringLiteral(KV_SOURCE_DIR "/tools/demosite/server.py"),
                                      QStringLiteral("--port"), QStringLiteral("0")}
                          + extraArgs);
    // The server's error output goes to the test's own, while standard output stays readable here
    // for the port.
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start();
    if (!m_server.waitForStarted(5000))
        return false;
    // The first line of output is the port.
    while (!m_server.canReadLine()) {
        if (!m_server.waitForReadyRead(10000))
            return false;
    }
    // toUInt() gives 0 for anything that is no number, which then counts as failure.
    m_port = static_cast<quint16>(m_server.readLine().trimmed().toUInt());
    return m_port != 0;
}

// Needs start() first, since the rules are made for m_port.
QByteArray DemoSite::hostResolverFlags(const QStringList &notFoundHosts) const
{
    // tools/demosite/hostrules.py is the one place that spells the rules.
    QStringList args{QStringLiteral(KV_SOURCE_DIR "/tools/demosite/hostrules.py"), QString::number(m_port)};
    for (const QString &host : notFoundHosts)
        args << QStringLiteral("--not-found") << host;
    QProcess rules;
    rules.start(QStringLiteral("python3"), args);
    if (!rules.waitForFinished(30000) || rules.exitStatus() != QProcess::NormalExit || rules.exitCode() != 0)
        return {};
    return rules.readAllStandardOutput().trimmed();
}

void DemoSite::exportHostRules() const
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", hostResolverFlags());
}

// Returns the raw response, status line and headers included, or nothing without a connection.
// HTTP/1.0 with Connection: close lets the end of the body be the moment the server closes.
QByteArray DemoSite::http(const QByteArray &method, const QString &path, const QByteArray &body)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    if (!socket.waitForConnected(5000))
        return {};
    QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!body.isEmpty())
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;
    socket.write(request);
    QByteArray response;
    // Ends when the server closes or stays silent for 10 s. The wait also sends the request, as no
    // event loop runs here.
    while (socket.waitForReadyRead(10000))
        response += socket.readAll();
    response += socket.readAll();
    return response;
}

bool DemoSite::control(const QString &action, const QList<std::pair<QString, QString>> &fields)
{
    QUrlQuery query;
    for (const auto &[k, v] : fields)
        query.addQueryItem(k, v);
    const QByteArray response = http("POST", QStringLiteral("/__control/") + action,
                                     query.toString(QUrl::FullyEncoded).toUtf8());
    return response.startsWith("HTTP/1.0 200") || response.startsWith("HTTP/1.1 200");
}

QJsonArray DemoSite::requests()
{
    const QByteArray response = http("GET", QStringLiteral("/__control/requests"));
    const qsizetype bodyAt = response.indexOf("\r\n\r\n");
    if (bodyAt < 0)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(response.mid(bodyAt + 4));
    // Takes a bare array or an object that holds it under requests; other content gives an empty
    // array.
    return doc.isArray() ? doc.array() : doc.object().value(QStringLiteral("requests")).toArray();
}

int DemoSite::countRequests(const QString &host, const QString &path)
{
    int n = 0;
    for (const QJsonValue &v : requests()) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("host")).toString() == host && o.value(QStringLiteral("path")).toString() == path)
            ++n;
    }
    return n;
}
