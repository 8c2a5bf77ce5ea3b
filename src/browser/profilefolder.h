// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/profilecheck.h"

namespace kv {

// The profile check's file system calls on Linux.
class ProfileFolder : public ProfileFolderPort
{
public:
    Kind kind(const QString &path) override;
    bool canWrite(const QString &folder) override;
    std::optional<qint64> freeBytes(const QString &folder) override;
    std::optional<QByteArray> readStart(const QString &file, qsizetype count) override;
    bool rename(const QString &from, const QString &to) override;
};

} // namespace kv
