// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/scriptdialogpolicy.h"

#include "browser/browsertexts.h"

#include <QStringList>

namespace kv {

namespace {

const QChar Ellipsis(0x2026);

// The first length UTF-16 units of text, one fewer when that would split a surrogate pair.
QString leftWhole(const QString &text, qsizetype length)
{
    if (length <= 0)
        return QString();
    if (length < text.size() && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

} // namespace

ScriptDialogPolicy::Decision ScriptDialogPolicy::decide(qint64 now) const
{
    if (m_stopped)
        return Decision::AnswerAtOnce;
    if (m_lastAnswered >= 0 && now - m_lastAnswered < m_limits.repeatWithinMs)
        return Decision::ShowWithStopBox;
    return Decision::Show;
}

void ScriptDialogPolicy::answered(qint64 now, bool stopped)
{
    m_lastAnswered = now;
    m_stopped = m_stopped || stopped;
}

void ScriptDialogPolicy::reset()
{
    m_lastAnswered = -1;
    m_stopped = false;
}

QString ScriptDialogPolicy::shownText(const QString &message)
{
    QString text = message;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Blank lines at the end show nothing, and must not count as cut off.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);

    // Long lines are broken here rather than by the label: a word without spaces would
    // otherwise widen the dialog past the screen.
    QStringList lines;
    bool cut = false;
    qsizetype length = 0;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QString rest = paragraph;
        do {
            if (lines.size() == MaxLines || length >= MaxLength) {
                cut = true;
                break;
            }
            QString line = leftWhole(rest, std::min<qsizetype>(MaxLineLength, MaxLength - length));
            if (line.isEmpty() && !rest.isEmpty()) { // a pair that no longer fits
                cut = true;
                break;
            }
            rest = rest.mid(line.size());
            length += line.size();
            lines << line;
        } while (!rest.isEmpty());
        if (cut)
            break;
    }
    QString shown = lines.join(QLatin1Char('\n'));
    if (cut) {
        // The ellipsis takes the place of the last character, so the limits hold.
        if (lines.last().size() >= MaxLineLength || length >= MaxLength)
            shown.chop(shown.size() >= 2 && shown.at(shown.size() - 1).isLowSurrogate() ? 2 : 1);
        shown += Ellipsis;
    }
    return shown;
}

QString ScriptDialogPolicy::senderName(const QUrl &origin)
{
    const QString host = origin.host();
    return host.isEmpty() ? BrowserTexts::localSender : host;
}

} // namespace kv
