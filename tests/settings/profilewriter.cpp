// SPDX-License-Identifier: GPL-3.0-or-later
// A separate process that drives the private-profile engine, for the tests that need more
// than one process: writers killed mid-write, concurrent writers, a writer without root rights.
//
//   profilewriter counter <file> <count>                    writes State/counter = 1..count
//   profilewriter keys <file> <section> <prefix> <count>    writes <prefix>N = value-N
//   profilewriter write <file> <section> <key> <value>      one write; exit status 0 on success
//   profilewriter codepage                                  prints the locale's code page

#include "settings/ansicodepage.h"
#include "settings/privateprofile.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    using namespace kv;
    const QByteArray command = argc > 1 ? argv[1] : "";
    const AnsiCodePage utf8("UTF-8");

    if (command == "counter" && argc == 4) {
        const long count = std::strtol(argv[3], nullptr, 10);
        for (long i = 1; i <= count; ++i)
            if (!WritePrivateProfileStringA("State", "counter", QByteArray::number(i).constData(), argv[2], utf8))
                return 1;
        return 0;
    }
    if (command == "keys" && argc == 6) {
        const long count = std::strtol(argv[5], nullptr, 10);
        for (long i = 0; i < count; ++i) {
            const QByteArray key = QByteArray(argv[4]) + QByteArray::number(i);
            const QByteArray value = "value-" + QByteArray::number(i);
            if (!WritePrivateProfileStringA(argv[3], key.constData(), value.constData(), argv[2], utf8))
                return 1;
        }
        return 0;
    }
    if (command == "write" && argc == 6) {
        if (WritePrivateProfileStringA(argv[3], argv[4], argv[5], argv[2], utf8))
            return 0;
        std::fprintf(stderr, "%s\n", std::strerror(errno));
        return 1;
    }
    if (command == "codepage") {
        std::printf("%s\n", AnsiCodePage::system().name().constData());
        return 0;
    }
    std::fprintf(stderr, "usage: see the comment at the top of profilewriter.cpp\n");
    return 2;
}
