// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRandomGenerator>

#include <cstdio>

// The random source of a test's kill points. Its seed is printed, and KV_TEST_SEED set to it
// replays the same points.
inline QRandomGenerator seededRandom()
{
    bool ok = false;
    const quint32 fromEnvironment = qEnvironmentVariable("KV_TEST_SEED").toUInt(&ok);
    const quint32 seed = ok ? fromEnvironment : QRandomGenerator::system()->generate();
    std::printf("KV_TEST_SEED=%u\n", seed);
    std::fflush(stdout);
    return QRandomGenerator(seed);
}
