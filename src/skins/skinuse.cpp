// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/skinuse.h"

#include "skins/audaciousplayer.h"
#include "skins/qmmpplayer.h"
#include "skins/skinuseservice.h"
#include "skins/vlcplayer.h"

#include <QFile>

namespace kv {

namespace {

// The real players, owned with the service that uses them.
class InstalledPlayersSkinUse : public SkinUseService
{
public:
    InstalledPlayersSkinUse()
        : SkinUseService({&m_audacious, &m_qmmp, &m_vlc})
    {
    }

private:
    AudaciousPlayer m_audacious;
    QmmpPlayer m_qmmp;
    VlcPlayer m_vlc;
};

} // namespace

SkinUseReport SkinUse::useFile(const QString &path)
{
    return use(inspect(QFile::encodeName(path)));
}

std::unique_ptr<SkinUse> makeSkinUse()
{
    return std::make_unique<InstalledPlayersSkinUse>();
}

} // namespace kv
