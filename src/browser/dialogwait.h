// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QDialog;

namespace kv {

// Shows a dialog without making it modal and waits for its answer: the window and its
// buttons keep working meanwhile. Ending the program ends the wait (as every event loop is
// left) and counts as no answer (QDialog::Rejected); so does the dialog going away. The
// caller deletes the dialog.
//
// The engine asks its questions (save, script dialogs, logins) from inside calls that want
// the answer on return; this is how they get it without trapping the user.
int waitForAnswer(QDialog *dialog);

} // namespace kv
