// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/pageaddress.h"

namespace kv::PageAddress {

QUrl toUrl(const QString &address)
{
    // QUrl(path) would turn '#', '%' or spaces in a file name into a different address.
    if (address.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(address);
    return QUrl(address);
}

} // namespace kv::PageAddress
