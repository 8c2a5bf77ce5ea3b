// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QProcessEnvironment>
#include <QUrl>

namespace kv {

// Whatever the program hands to the desktop (web addresses, downloaded files, their folders)
// goes through here: xdg-open, started with the environment the user started the program
// with. The program sets its own engine and drawing settings in its environment before any
// thread runs and never changes it again, so its children get the user's environment from
// here instead. Takes over QDesktopServices::openUrl() for http, https and file addresses
// for as long as it lives.
class DesktopLauncher : public QObject
{
    Q_OBJECT
public:
    explicit DesktopLauncher(QProcessEnvironment userEnvironment, QObject *parent = nullptr);
    ~DesktopLauncher() override;

public slots:
    // Called by QDesktopServices::openUrl().
    void open(const QUrl &url);

private:
    QProcessEnvironment m_environment;
};

} // namespace kv
