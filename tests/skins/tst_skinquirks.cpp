// SPDX-License-Identifier: GPL-3.0-or-later
// Skins as download sites serve them (real skins of Debian's Audacious, repacked the way
// Chinese zip tools packed them), each under the locales a user may run: the same names, the
// same verdict, the same files written, whatever the locale.
#include "rawarchives.h"
#include "skinquirks.h"
#include "skins/entrynames.h"
#include "skins/skinarchive.h"
#include "skins/skintexts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstdio>

using kv::SkinArchive;
using kv::SkinInspection;
using Verdict = kv::SkinInspection::Verdict;

namespace {

// Runs each archive from skinQuirks() through SkinArchive under three locales and requires the
// same outcome in each. initTestCase() generates the Chinese locale and fills m_locales, which
// quirk() loops over. For each locale quirk() checks the verdict and names, then records the
// extracted file list, or the reason when the archive is unusable; at the end these records must
// be equal. A second table checks kv::EntryNames::displayName on path bytes alone.
QStringList filesBelow(const QString &dir)
{
    QStringList names;
    // Hidden and system entries are included so that an unexpected file cannot go unnoticed.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(dir).relativeFilePath(it.next());
    // QDirIterator promises no order. Sorting makes lists comparable, and means quirk.files has to
    // be sorted too.
    names.sort();
    return names;
}

} // namespace

class TestSkinQuirks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void quirk_data();
    void quirk();
    void namesOfAFileOnDisk_data();
    void namesOfAFileOnDisk();

private:
    // Shared by the whole run, so archives of different rows need distinct ids and file names.
    QTemporaryDir m_dir;
    QStringList m_locales;
};

void TestSkinQuirks::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // zh_CN.UTF-8 is generated here, as a Chinese desktop has it; C and C.UTF-8 come with glibc.
    const QString locales = m_dir.filePath(QStringLiteral("locales"));
    QVERIFY(QDir().mkpath(locales));
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("zh_CN"), QStringLiteral("-f"),
                                                  QStringLiteral("UTF-8"), locales + QStringLiteral("/zh_CN.UTF-8")});
    // Also false when localedef cannot be started, so the test fails here on a system without it.
    QVERIFY(localedef.waitForFinished(120000));
    QVERIFY2(localedef.exitCode() == 0, localedef.readAllStandardError().constData());
    // glibc looks here for locales, so it has to be set before the first setlocale() call.
    qputenv("LOCPATH", QFile::encodeName(locales));
    m_locales = {QStringLiteral("C"), QStringLiteral("C.UTF-8"), QStringLiteral("zh_CN.UTF-8")};
    // setlocale() returns null for a locale it cannot load; finding out here stops the run before
    // any row.
    for (const QString &locale : std::as_const(m_locales))
        QVERIFY2(std::setlocale(LC_ALL, locale.toLatin1().constData()), qPrintable(locale));
}

void TestSkinQuirks::cleanupTestCase()
{
    // The empty name selects the locale from the environment again.
    std::setlocale(LC_ALL, "");
}

void TestSkinQuirks::quirk_data()
{
    // Only the position is stored, and quirk() calls skinQuirks() again, so the list must have the
    // same order each time.
    QTest::addColumn<int>("index");
    const QList<SkinQuirk> quirks = skinQuirks();
    for (int i = 0; i < quirks.size(); ++i)
        QTest::newRow(qPrintable(quirks[i].row)) << i;
}

void TestSkinQuirks::quirk()
{
    QFETCH(int, index);
    const SkinQuirk quirk = skinQuirks().at(index);
    const QString written = m_dir.filePath(quirk.id);
    QVERIFY(quirk.write(written));
    // The download's own name may be GBK bytes: it is put there by its bytes.
    const QByteArray path = QFile::encodeName(m_dir.path()) + '/' + quirk.fileName;
    QVERIFY(::rename(QFile::encodeName(written).constData(), path.constData()) == 0);

    QStringList seen;
    for (const QString &locale : std::as_const(m_locales)) {
        QVERIFY(std::setlocale(LC_ALL, locale.toLatin1().constData()));
        // A new object for each locale, so nothing decoded under the previous one is carried over.
        const SkinArchive archive(path);
        const SkinInspection inspection = archive.inspect();
        QVERIFY2(inspection.verdict == quirk.verdict,
                 qPrintable(QStringLiteral("under %1: verdict %2, %3").arg(locale).arg(int(inspection.verdict)).arg(inspection.reason)));
        QVERIFY(!inspection.path.contains(QChar::ReplacementCharacter));
        QVERIFY(inspection.path.endsWith(kv::EntryNames::displayName(quirk.fileName)));
        if (!inspection.usable()) {
            QVERIFY(!inspection.reason.isEmpty());
            QCOMPARE(archive.skinCount(), 0);
            seen << inspection.reason;
            continue;
        }
        // An empty expectation means "not checked" here, and likewise for main and files below.
        if (!quirk.skins.isEmpty()) {
            QStringList names;
            for (const kv::FoundSkin &skin : inspection.skins)
                names << skin.name;
            QCOMPARE(names, quirk.skins);
        }
        if (!quirk.main.isEmpty())
            QVERIFY(inspection.preview == quirk.main);
        QTemporaryDir target;
        QVERIFY(archive.extractTo(0, target.path()));
        const QStringList files = filesBelow(target.path());
        for (const QString &file : files)
            QVERIFY2(!file.contains(QChar::ReplacementCharacter), qPrintable(file));
        if (!quirk.files.isEmpty())
            QCOMPARE(files, quirk.files);
        // One string per locale, the sorted names joined with a bar, so whole lists compare at
        // once.
        seen << files.join(QLatin1Char('|'));
    }
    // The locale changes nothing.
    QCOMPARE(seen.size(), m_locales.size());
    // All are equal exactly when the first occurs as often as there are entries, here three.
    QCOMPARE(seen.count(seen.first()), seen.size());
}

void TestSkinQuirks::namesOfAFileOnDisk_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("UTF-8") << QStringLiteral("/下载/蓝色.wsz").toUtf8() << QStringLiteral("/下载/蓝色.wsz");
    QTest::newRow("GBK, as 7z and bsdtar leave it") << encoded("GBK", QStringLiteral("/tmp/蓝色经典.wsz"))
                                                    << QStringLiteral("/tmp/蓝色经典.wsz");
    // The two parts use different encodings, so decoding the path as a whole in either one would
    // garble the other part.
    QTest::newRow("a GBK file in a UTF-8 folder")
        << QStringLiteral("/下载/").toUtf8() + encoded("GBK", QStringLiteral("皮肤合集.zip")) << QStringLiteral("/下载/皮肤合集.zip");
}

void TestSkinQuirks::namesOfAFileOnDisk()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(kv::EntryNames::displayName(bytes), shown);
}

QTEST_GUILESS_MAIN(TestSkinQuirks)
#include "tst_skinquirks.moc"
