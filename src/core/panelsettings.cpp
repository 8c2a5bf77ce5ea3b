// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/panelsettings.h"

#include "settings/ansicodepage.h"
#include "settings/posixfile.h"
#include "settings/privateprofile.h"
#include "settings/profiletext.h"
#include "system/atomicfile.h"
#include "system/homefolder.h"

#include <QFile>
#include <QStringDecoder>

#include <cmath>
#include <fcntl.h>
#include <optional>
#include <utility>

namespace kv {

namespace {

const char *const Section = "browser";
const char *const ZoomKey = "zoom";

// QSettings writes its INI files in UTF-8, whatever the locale.
const AnsiCodePage &utf8()
{
    static const AnsiCodePage page(QByteArrayLiteral("UTF-8"));
    return page;
}

} // namespace

PanelSettings::PanelSettings(QString path)
    : m_path(std::move(path))
{
}

bool PanelSettings::load()
{
    m_zoom = 1.0;
    m_keep = false;
    PosixFile::Contents contents;
    if (!PosixFile::read(QFile::encodeName(m_path).constData(), contents, MaxFileSize))
        return false;
    if (!contents.exists) {
        m_keep = true;
        return true;
    }
    if (!isIniText(contents.data))
        return false;
    m_keep = true;
    const ProfileText text(contents.data, utf8());
    if (const auto section = text.findSection(Section)) {
        if (const auto entry = text.findKey(*section, ZoomKey))
            m_zoom = checkedZoom(text.scan().unquote(text.scan().trim(entry->value)));
    }
    return true;
}

bool PanelSettings::setZoom(double zoom)
{
    m_zoom = checkedZoom(QByteArray::number(zoom));
    if (!m_keep)
        return false;
    // Still what it was when read: a file replaced since by something else is left alone.
    const QByteArray path = QFile::encodeName(m_path);
    PosixFile::Contents contents;
    if (!PosixFile::read(path.constData(), contents, MaxFileSize) || (contents.exists && !isIniText(contents.data))) {
        m_keep = false;
        return false;
    }
    // Reached folder by folder from the home, its folders made as the home's owner: a link in
    // the way leads only to a place of the owner's inside the home, and the engine is handed
    // the real file, with no link left for it to follow.
    const HomeFolder home;
    UniqueFd folder;
    QByteArray name;
    WriteProblem problem;
    QString resolved;
    if (!home.locateFile(m_path, &folder, &name, &problem, &resolved))
        return false;
    const QByteArray target = QFile::encodeName(resolved);
    if (WritePrivateProfileStringA(Section, ZoomKey, QByteArray::number(m_zoom).constData(), target.constData(),
                                   utf8())
        == 0)
        return false;
    // A replaced file kept its owner; a new one is the home's owner's too.
    if (!contents.exists) {
        const UniqueFd made(::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (made.valid())
            AtomicFile::giveTo(made.get(), home.ownerFor(m_path));
    }
    return true;
}

double PanelSettings::checkedZoom(QByteArrayView stored)
{
    bool ok = false;
    const double zoom = stored.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(zoom) || zoom < MinZoom || zoom > MaxZoom)
        return 1.0;
    return zoom;
}

bool PanelSettings::isIniText(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        for (const QChar c : line) {
            if (c.category() == QChar::Other_Control && c != u'\t')
                return false;
        }
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') ? !line.endsWith(u']') : !line.contains(u'='))
            return false;
    }
    return true;
}

} // namespace kv
