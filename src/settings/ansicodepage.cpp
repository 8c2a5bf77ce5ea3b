// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ansicodepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <langinfo.h>
#include <locale.h>

namespace kv {

namespace {

constexpr auto Stateless = QStringConverter::Flag::Stateless;

bool isUtf8Name(const QByteArray &name)
{
    const QByteArray n = name.toLower();
    return n == "utf-8" || n == "utf8";
}

// How many UTF-16 units one decoded character takes, or 0 when the bytes are not one clean character.
qsizetype decodedUnits(const QByteArray &name, QByteArrayView bytes)
{
    QStringDecoder decoder(name.constData(), Stateless);
    const QString s = decoder.decode(bytes);
    if (decoder.hasError() || s.contains(QChar::ReplacementCharacter))
        return 0;
    return s.size();
}

} // namespace

AnsiCodePage::AnsiCodePage(QByteArray name)
    : m_name(std::move(name))
{
    if (!QStringEncoder(m_name.constData()).isValid())
        m_name = "UTF-8";
    m_utf8 = isUtf8Name(m_name) || QByteArray(QStringEncoder(m_name.constData()).name()) == "UTF-8";
    if (!m_utf8)
        probeLeadBytes();
}

// A byte that does not decode on its own but does with a following byte starts a double-byte
// character. The trail range is taken from the first lead byte found; the double-byte code
// pages of Windows use one trail range for all their lead bytes.
void AnsiCodePage::probeLeadBytes()
{
    int firstLead = -1;
    for (int b = 0x80; b <= 0xff; ++b) {
        const char one[1] = {char(b)};
        if (decodedUnits(m_name, QByteArrayView(one, 1)) == 1)
            continue;
        const char two[2] = {char(b), 'A'};
        const char twoHigh[2] = {char(b), char(0xa1)};
        if (decodedUnits(m_name, QByteArrayView(two, 2)) == 1 || decodedUnits(m_name, QByteArrayView(twoHigh, 2)) == 1) {
            m_lead[b] = true;
            if (firstLead < 0)
                firstLead = b;
        }
    }
    if (firstLead < 0)
        return;
    m_doubleByte = true;
    for (int t = 0x20; t <= 0xff; ++t) {
        const char two[2] = {char(firstLead), char(t)};
        m_trail[t] = decodedUnits(m_name, QByteArrayView(two, 2)) == 1;
    }
    const QByteArray canonical = QByteArray(QStringEncoder(m_name.constData()).name()).toUpper();
    m_gb18030 = canonical == "GB18030";
}

QByteArray AnsiCodePage::nameForCodeset(const QByteArray &codeset)
{
    const QByteArray c = codeset.toUpper();
    // Qt 6 speaks UTF-8 to the system under the C locale too; plain ASCII would turn every
    // Chinese text into question marks.
    if (c.isEmpty() || c == "ANSI_X3.4-1968" || c == "ASCII" || c == "US-ASCII" || c == "POSIX")
        return "UTF-8";
    if (!QStringEncoder(codeset.constData()).isValid())
        return "UTF-8";
    return codeset;
}

const AnsiCodePage &AnsiCodePage::system()
{
    static const AnsiCodePage page = [] {
        // The user's locale, without touching the process's own locale setting.
        QByteArray codeset;
        if (locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(nullptr))) {
            codeset = nl_langinfo_l(CODESET, loc);
            freelocale(loc);
        }
        return AnsiCodePage(nameForCodeset(codeset));
    }();
    return page;
}

QByteArray AnsiCodePage::toAnsi(QStringView text) const
{
    QStringEncoder encoder(m_name.constData(), Stateless);
    QByteArray whole = encoder.encode(text);
    if (!encoder.hasError())
        return whole;

    // Encoders differ in their substitute (some use 0x1A): encode one character at a time so
    // that each unrepresentable one becomes a single '?'.
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        qsizetype n = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            n = 2;
        const QStringView ch = text.sliced(i, n);
        i += n;
        if (ch.size() == 1 && ch[0].isSurrogate()) {
            out += '?';
            continue;
        }
        QStringEncoder one(m_name.constData(), Stateless);
        const QByteArray bytes = one.encode(ch);
        if (one.hasError() || bytes.isEmpty())
            out += '?';
        else
            out += bytes;
    }
    return out;
}

QString AnsiCodePage::fromAnsi(QByteArrayView bytes) const
{
    QStringDecoder decoder(m_name.constData(), Stateless);
    return decoder.decode(bytes);
}

int AnsiCodePage::charLength(const char *p, const char *end) const
{
    const auto avail = end - p;
    if (avail <= 1)
        return 1;
    const auto b = static_cast<unsigned char>(p[0]);
    if (b < 0x80)
        return 1;
    const auto cont = [&](int k) { return (static_cast<unsigned char>(p[k]) & 0xc0) == 0x80; };
    if (m_utf8) {
        int n = 1;
        if (b >= 0xc2 && b <= 0xdf)
            n = 2;
        else if (b >= 0xe0 && b <= 0xef)
            n = 3;
        else if (b >= 0xf0 && b <= 0xf4)
            n = 4;
        if (n > avail)
            return 1;
        for (int k = 1; k < n; ++k)
            if (!cont(k))
                return 1;
        return n;
    }
    if (!m_lead[b])
        return 1;
    const auto t = static_cast<unsigned char>(p[1]);
    if (m_gb18030 && t >= '0' && t <= '9') {
        if (avail >= 4 && static_cast<unsigned char>(p[2]) >= 0x81 && static_cast<unsigned char>(p[3]) >= '0'
            && static_cast<unsigned char>(p[3]) <= '9')
            return 4;
        return 1;
    }
    return m_trail[t] ? 2 : 1;
}

QString trimSpaces(const QString &text)
{
    qsizetype a = 0;
    qsizetype b = text.size();
    while (a < b && text[a] == u' ')
        ++a;
    while (b > a && text[b - 1] == u' ')
        --b;
    return text.mid(a, b - a);
}

} // namespace kv
