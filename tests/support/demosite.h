// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// The demo community site (tools/demosite/server.py) on 127.0.0.1, for tests that drive the
// real browser engine. Routing is by Host, so the engine reaches it through host rules.
class DemoSite
{
public:
    DemoSite();
    ~DemoSite();
    bool start(const QStringList &extraArgs = {});
    quint16 port() const { return m_port; }

    // The Chromium flags that send the community's host names to this server, and make the
    // given host names unknown. Must be in the environment before the first browser object
    // is created. Empty when they cannot be made.
    QByteArray hostResolverFlags(const QStringList &notFoundHosts = {}) const;
    // Puts those flags into this process's environment.
    void exportHostRules() const;

    // POST /__control/<action> with form fields; true on HTTP 200.
    bool control(const QString &action, const QList<std::pair<QString, QString>> &fields = {});
    bool fail(const QString &path, const QString &mode) { return control("fail", {{"path", path}, {"mode", mode}}); }
    // Forgets the failures and the request log.
    bool reset() { return control("reset") && control("clear"); }
    // Every request served so far: objects with host, method, path, status.
    QJsonArray requests();
    int countRequests(const QString &host, const QString &path);

private:
    QByteArray http(const QByteArray &method, const QString &path, const QByteArray &body = {});

    QProcess m_server;
    quint16 m_port = 0;
};
