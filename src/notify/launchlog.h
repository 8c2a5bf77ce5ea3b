// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The record of announced launches: one line per call, fields separated by tabs.
class LaunchLog
{
public:
    explicit LaunchLog(QString path);

    // $KVNOTIFY_LOG, else launches.log in the user's state folder.
    static QString defaultPath();

    // Appends "timestamp \t sender \t productId \t otherInfo". Tabs, line breaks and
    // backslashes inside a field are written as \t, \n, \r and \\. False when the
    // file cannot be written.
    bool append(const QString &sender, const QString &productId, const QString &otherInfo) const;

    const QString &path() const { return m_path; }

private:
    QString m_path;
};
