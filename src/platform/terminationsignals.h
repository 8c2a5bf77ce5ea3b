// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace kv {

// Turns SIGTERM, SIGINT and SIGHUP (what a logout, Ctrl+C or a closed terminal send) into a
// Qt signal on the event loop, so that the program can end as it always does: quietly, and
// with the browser profile written out. The handler itself only writes to a pipe. A further
// signal after the first ends the process at once with that signal's default effect, so that
// a shutdown that hangs can always be cut short (Ctrl+C twice). When the pipe cannot be set
// up, the signals keep their default effect.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);

signals:
    void received(int signalNumber);

private:
    void drain();
};

} // namespace kv
