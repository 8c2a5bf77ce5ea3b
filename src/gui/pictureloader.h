// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ports.h"

namespace kv {

// Loads pictures with Qt's image readers; the Picture holds a QImage.
class PictureLoader : public PictureLoaderPort
{
public:
    Picture load(const QString &path) override;
};

} // namespace kv
