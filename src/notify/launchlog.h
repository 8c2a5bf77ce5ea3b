// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The record of announced launches: one line per call, fields separated by tabs.
class LaunchLog
{
public:
    explicit LaunchLog(std::string path);

    // $KVNOTIFY_LOG, else launches.log in the user's state folder.
    static std::string defaultPath();

    // Appends "timestamp \t sender \t productId \t otherInfo", the time in UTC as
    // 2024-01-31T12:34:56.789Z. Tabs, line breaks and backslashes inside a field are written
    // as \t, \n, \r and \\. Creates the missing folders. Writes to a regular file only (never
    // waits on a FIFO). False when the file cannot be written.
    bool append(const std::string &sender, const std::string &productId, const std::string &otherInfo) const;

    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};
