// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skins/skinuse.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// Skin downloads as Chinese download sites serve them: real skins of Debian's Audacious
// (Debian: bitmaps, Refugee: PNG) repacked with the name bytes, flags, separators,
// duplicates, folders and formats of the zip tools of Chinese Windows, and what each must
// come to. Used by the archive tests and, through kvskinquirks, by the real players' test.
struct SkinQuirk
{
    SkinQuirk(QString i, QString r, QByteArray f, kv::SkinInspection::Verdict v)
        : id(std::move(i))
        , row(std::move(r))
        , fileName(std::move(f))
        , verdict(v)
    {
    }
    QString id;           // a short name for files
    QString row;          // what the case shows
    QByteArray fileName;  // the download's own name on disk, as bytes
    std::function<bool(const QString &path)> write;
    kv::SkinInspection::Verdict verdict = kv::SkinInspection::Verdict::Skin;
    QStringList skins;    // for packs: the skins' names, in order
    QStringList files;    // the files installed for the (first) skin, sorted; empty: not checked
    QByteArray main;      // the main picture that must win, as stored
    QStringList completed; // what Audacious must get from its default skin
    bool players = false; // shown in the real players: every case that installs
};

QList<SkinQuirk> skinQuirks();

// A 10 MB bitmap of a few flat regions, as big early skins have them: it packs several
// hundred times.
QByteArray flatBitmap();

// Text in a code page, through ICU ("GBK", "Big5", "Shift_JIS", "IBM437").
QByteArray encoded(const char *codePage, const QString &text);
