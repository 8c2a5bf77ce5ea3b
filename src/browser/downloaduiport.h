// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skins/skinuse.h"

#include <QString>

#include <functional>

namespace kv {

// What the notice of a finished download offers.
struct FinishedDownload
{
    enum class Offer {
        Open,         // open the file, or show it in its folder
        FolderOnly,   // a program: only show it in its folder, and say why
        UseSkin,      // a skin, or a pack of skins: use it (the default), or show it in its folder
        SkinRefused,  // a skin that cannot be used (hostile, modern, undecodable, no picture):
                      // say why; show it in its folder
    };
    QString title;
    QString text;
    QString path;
    Offer offer = Offer::Open;
    QString note;       // a line under the text: why there is no "open", or what a skin offers
    SkinPictures pictures; // UseSkin: what the skin's main window is drawn from
    SkinInspection skin;   // UseSkin: what was found and checked, used as it is by 使用此皮肤
    SkinUse *skins = nullptr; // UseSkin: who hands it to the players (lives as long as the program)
};

// The questions and notices of a download, as the user sees them. The download logic asks
// through this so that it can be driven without real dialogs.
class DownloadUiPort
{
public:
    enum class Notice { Done, Failed, Refused };

    virtual ~DownloadUiPort() = default;

    // Where to save the file: a full path, or the empty text when the user cancelled.
    // The answer is taken as it is; whether it replaces a file is asked separately. The
    // questions wait for the answer but are never modal: the window keeps working meanwhile,
    // and ending the program answers them with "cancel" / "no".
    virtual QString askSavePath(const QString &title, const QString &proposedPath) = 0;
    // A yes/no question; true for yes.
    virtual bool confirm(const QString &title, const QString &text) = 0;
    virtual void inform(Notice kind, const QString &title, const QString &text) = 0;
    // A finished download: the notice offers what suits the file (see FinishedDownload) and
    // does it only when the user asks.
    virtual void informDone(const FinishedDownload &done) = 0;

    // Progress of one running download; cancel stops it.
    virtual void openProgress(quint32 id, const QString &label, std::function<void()> cancel) = 0;
    // total is negative or 0 when unknown.
    virtual void updateProgress(quint32 id, qint64 received, qint64 total) = 0;
    virtual void closeProgress(quint32 id) = 0;
};

} // namespace kv
