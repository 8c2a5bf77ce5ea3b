// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>

namespace kv {

// The panel's own settings file (panel.conf, INI lines as QSettings writes them). It is read
// as the INI engine reads files: never waiting on a FIFO or device, never more than a small
// text. Anything else reads as empty, so the defaults apply, and is then left as it is: a
// value is written back only into a missing file or one that was a readable INI text, and
// always by atomic replacement.
class PanelSettings
{
public:
    // The engine's zoom range; anything outside it, or no number, is 100 %.
    static constexpr double MinZoom = 0.25;
    static constexpr double MaxZoom = 5.0;
    // A settings file of a few keys; far more is not ours.
    static constexpr qsizetype MaxFileSize = 64 * 1024;

    explicit PanelSettings(QString path);

    // Reads the file; returns whether it could be kept (missing, or a readable INI text).
    bool load();
    double zoom() const { return m_zoom; }
    // Sets the zoom and writes it back if the file can be kept; returns whether it was written.
    bool setZoom(double zoom);

    // A stored zoom as the pane may use it.
    static double checkedZoom(QByteArrayView stored);
    // Whether bytes are an INI text: UTF-8 lines of comments, [sections] and key=value, no
    // control characters.
    static bool isIniText(QByteArrayView bytes);

private:
    QString m_path;
    double m_zoom = 1.0;
    bool m_keep = false; // whether writing back may replace the file
};

} // namespace kv
