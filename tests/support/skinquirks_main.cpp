// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the download-site skin cases into a folder, each under its own name on disk, with
// cases.json: for each case its id, row, file (the name's bytes in hex), verdict, skins,
// completed pictures, whether the players are to show it, and main (the file holding the
// main picture that must win).
#include "skinquirks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvskinquirks FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QJsonArray cases;
    for (const SkinQuirk &quirk : skinQuirks()) {
        const QString staging = folder.filePath(quirk.id + QStringLiteral(".writing"));
        const QByteArray target = QFile::encodeName(folder.path()) + '/' + quirk.fileName;
        if (!quirk.write(staging) || ::rename(QFile::encodeName(staging).constData(), target.constData()) != 0) {
            std::fprintf(stderr, "kvskinquirks: %s not written\n", qPrintable(quirk.id));
            return 1;
        }
        QJsonObject entry{{QStringLiteral("id"), quirk.id},
                          {QStringLiteral("row"), quirk.row},
                          {QStringLiteral("file"), QString::fromLatin1(quirk.fileName.toHex())},
                          {QStringLiteral("verdict"), int(quirk.verdict)},
                          {QStringLiteral("skins"), QJsonArray::fromStringList(quirk.skins)},
                          {QStringLiteral("completed"), QJsonArray::fromStringList(quirk.completed)},
                          {QStringLiteral("players"), quirk.players}};
        if (!quirk.main.isEmpty()) {
            const QString main = folder.filePath(quirk.id + QStringLiteral(".main"));
            QFile file(main);
            if (!file.open(QIODevice::WriteOnly) || file.write(quirk.main) != quirk.main.size())
                return 1;
            entry.insert(QStringLiteral("main"), main);
        }
        cases.append(entry);
    }
    QFile list(folder.filePath(QStringLiteral("cases.json")));
    return list.open(QIODevice::WriteOnly) && list.write(QJsonDocument(cases).toJson()) > 0 ? 0 : 1;
}
