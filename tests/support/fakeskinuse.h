// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stand-in for the skin support: it takes for a skin what the test says, and records each
// use instead of reaching a media player.

#include "skins/skinuse.h"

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
    QStringList used;

    SkinInspection inspect(const QString &path) const override
    {
        inspected << path;
        return inspections.value(path);
    }
    SkinUseReport use(const QString &path) override
    {
        used << path;
        return report;
    }
};

} // namespace kv::fakes
