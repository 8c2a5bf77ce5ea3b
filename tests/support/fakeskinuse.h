// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stand-in for the skin support: it takes for a skin what the test says, and records each
// use instead of reaching a media player.

#include "skins/skinuse.h"

#include <QFile>
#include <QHash>

namespace kv::fakes {

class FakeSkinUse : public SkinUse
{
public:
    // What inspect() says of a file, by path; a path not listed is no skin.
    QHash<QString, SkinInspection> inspections;
    // What use() answers.
    SkinUseReport report;
    mutable QStringList inspected;
    // The paths of the inspections used.
    QStringList used;
    // What restart() answers, and each player it was asked to restart.
    QString restartLine;
    QStringList restarted;

    SkinInspection inspect(const QByteArray &nativePath) const override
    {
        const QString path = QFile::decodeName(nativePath);
        inspected << path;
        SkinInspection inspection = inspections.value(path);
        inspection.path = path;
        return inspection;
    }
    QString restart(const QString &player) override
    {
        restarted << player;
        return restartLine;
    }
    SkinUseReport use(const SkinInspection &inspection) override
    {
        used << inspection.path;
        return report;
    }
    // At once, on the caller's thread: what the caller does with the report comes later all
    // the same, as with the real one.
    void useInBackground(const SkinInspection &inspection, std::function<void(const SkinUseReport &)> done) override
    {
        done(use(inspection));
    }
};

} // namespace kv::fakes
