#pragma once

#include "ipictureloader.h"

#include <QImage>

namespace kv {

struct QtPicture : PictureData
{
    explicit QtPicture(QImage i) : image(std::move(i)) {}
    QImage image;
};

class QtPictureLoader : public IPictureLoader
{
public:
    Picture loadPicture(const QString &path) override;
};

} // namespace kv
