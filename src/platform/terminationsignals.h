// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

namespace kv {

// Turns SIGTERM, SIGINT and SIGHUP (what a logout, Ctrl+C or a closed terminal send) into a
// Qt signal on the event loop, so that the program can end as it always does: quietly, and
// with the browser profile written out. The handler itself only writes to a pipe.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be set up; the signals then keep their
    // default effect.
    bool isActive() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace kv
