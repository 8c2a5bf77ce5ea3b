// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCursor>
#include <QPoint>
#include <QString>

#include <optional>

// The hot spot of the first image of a Windows .cur file, read from its
// directory entry. Qt's image readers load the picture but drop the hot spot.
// nullopt when the data is not a well-formed cursor file.
std::optional<QPoint> readCursorHotSpot(const QByteArray &curFileBytes);

// The cursor in a .cur file with its own hot spot; the platform's pointing hand
// when the file is missing or unreadable.
QCursor loadCursorFile(const QString &path);

// The same, for screens at devicePixelRatio: above 1, the picture in doublePath (drawn at
// twice the file's size) with its hot spot doubled. Qt's X11 cursors take the hot spot in
// the pixmap's device pixels, not scaled by its devicePixelRatio. The 1x cursor when the
// double picture is missing or not twice the size.
QCursor loadCursorFile(const QString &path, const QString &doublePath, qreal devicePixelRatio);
