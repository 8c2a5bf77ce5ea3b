// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/programfile.h"

#include "system/regularfile.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

namespace kv {

namespace {

// Content types whose files run code, install software or start a program; their subtypes
// count too (a C shell script is a shell script). Types this system does not know are
// simply never matched.
const QStringList &programTypes()
{
    static const QStringList types = {
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-ms-ne-executable"),
        QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("application/x-bat"),
        QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-iso9660-appimage"),
        QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/x-java-jnlp-file"),
        QStringLiteral("application/vnd.debian.binary-package"),
        QStringLiteral("application/x-rpm"),
        QStringLiteral("application/vnd.snap"),
        QStringLiteral("application/vnd.flatpak"),
        QStringLiteral("application/vnd.flatpak.ref"),
        QStringLiteral("application/vnd.flatpak.repo"),
        QStringLiteral("application/vnd.android.package-archive"),
        QStringLiteral("application/x-perl"),
        QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-ruby"),
        QStringLiteral("application/x-php"),
        QStringLiteral("text/x-tcl"),
        QStringLiteral("application/x-powershell"),
    };
    return types;
}

// Names that run or install something on one desktop or another, whether or not this
// system's type database knows them.
bool hasProgramSuffix(const QString &fileName)
{
    static const QSet<QString> suffixes = {
        QStringLiteral("desktop"), QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"),
        QStringLiteral("csh"), QStringLiteral("ksh"), QStringLiteral("fish"), QStringLiteral("command"),
        QStringLiteral("run"), QStringLiteral("py"), QStringLiteral("pyw"), QStringLiteral("pyz"),
        QStringLiteral("pl"), QStringLiteral("rb"), QStringLiteral("php"), QStringLiteral("lua"),
        QStringLiteral("tcl"), QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("scr"),
        QStringLiteral("pif"), QStringLiteral("cpl"), QStringLiteral("bat"), QStringLiteral("cmd"),
        QStringLiteral("vbs"), QStringLiteral("vbe"), QStringLiteral("js"), QStringLiteral("jse"),
        QStringLiteral("wsf"), QStringLiteral("wsh"), QStringLiteral("hta"), QStringLiteral("ps1"),
        QStringLiteral("lnk"), QStringLiteral("reg"), QStringLiteral("msi"), QStringLiteral("msp"),
        QStringLiteral("msix"), QStringLiteral("appx"), QStringLiteral("appimage"), QStringLiteral("jar"),
        QStringLiteral("jnlp"), QStringLiteral("deb"), QStringLiteral("udeb"), QStringLiteral("rpm"),
        QStringLiteral("snap"), QStringLiteral("flatpak"), QStringLiteral("flatpakref"),
        QStringLiteral("flatpakrepo"), QStringLiteral("apk"), QStringLiteral("dmg"), QStringLiteral("pkg"),
        QStringLiteral("elf"), QStringLiteral("so"), QStringLiteral("ko"),
    };
    // The last suffix decides, without what trails it: "run.sh~" is still a script.
    const QStringList parts = fileName.toLower().split(QLatin1Char('.'));
    if (parts.size() < 2)
        return false;
    QString last = parts.constLast();
    while (!last.isEmpty() && !last.back().isLetterOrNumber())
        last.chop(1);
    return suffixes.contains(last);
}

bool isProgramType(const QMimeType &type)
{
    if (!type.isValid())
        return false;
    for (const QString &name : programTypes()) {
        if (type.inherits(name))
            return true;
    }
    return false;
}

// Signatures that the type database may name otherwise (a PIE program is a "shared
// library" there, a Windows program's header is checked loosely) or not at all.
bool hasProgramSignature(const QByteArray &head)
{
    if (head.startsWith("#!"))           // any script with an interpreter line
        return true;
    if (head.startsWith("\x7f" "ELF"))    // Linux programs, AppImages
        return true;
    if (head.startsWith("MZ"))           // Windows and DOS programs, self-extracting installers
        return true;
    if (head.startsWith("!<arch>\ndebian-binary"))
        return true;
    if (head.startsWith("\xed\xab\xee\xdb")) // rpm
        return true;
    // A desktop entry or a Flatpak reference: a group line first, after comments and blanks.
    for (const QByteArray &raw : head.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        return line == "[Desktop Entry]" || line == "[Flatpak Ref]" || line == "[Flatpak Repo]";
    }
    return false;
}

} // namespace

bool ProgramFile::isProgram(const QString &fileName, const QByteArray &head)
{
    const QMimeDatabase db;
    const QString name = QFileInfo(fileName).fileName();
    if (hasProgramSuffix(name))
        return true;
    for (const QMimeType &type : db.mimeTypesForFileName(name)) {
        if (isProgramType(type))
            return true;
    }
    return hasProgramSignature(head) || isProgramType(db.mimeTypeForData(head));
}

bool ProgramFile::isProgram(const QString &path)
{
    // Opened without waiting (a FIFO in its place), and read only when it is a regular file.
    QByteArray head;
    if (RegularFile::readStart(path, HeadBytes, &head) != RegularFile::Status::Ok)
        return true;
    return isProgram(path, head);
}

} // namespace kv
