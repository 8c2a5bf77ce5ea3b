// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/entrynames.h"

#include "skins/skintexts.h"

#include <QStringDecoder>

#include <uchardet/uchardet.h>
#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <memory>
#include <optional>
#include <vector>

namespace kv {

namespace {

const QByteArray utf8 = QByteArrayLiteral("UTF-8");
// The code pages of the Windows machines skins were packed on, most common first; DOS's
// code page 437, which decodes any bytes, is the last choice.
const QList<QByteArray> candidates = {QByteArrayLiteral("GB18030"), QByteArrayLiteral("Big5"),
                                      QByteArrayLiteral("Shift_JIS")};
const QByteArray lastChoice = QByteArrayLiteral("IBM437");

bool isUtf8(const QByteArray &raw)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(raw);
    return !decoder.hasError();
}

// The text of raw in codePage, or nothing when any byte sequence is not valid in it.
std::optional<QString> convert(const QByteArray &codePage, const QByteArray &raw)
{
    if (codePage == utf8) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(raw);
        return decoder.hasError() ? std::nullopt : std::optional<QString>(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(codePage.constData(), &status),
                                                                       &ucnv_close);
    if (U_FAILURE(status))
        return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::vector<UChar> text(size_t(raw.size()) * 2 + 2);
    const int32_t length = ucnv_toUChars(converter.get(), text.data(), int32_t(text.size()), raw.constData(),
                                         int32_t(raw.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return QString(reinterpret_cast<const QChar *>(text.data()), length);
}

// A detector's name for one of our candidates.
QByteArray candidateOf(const QByteArray &detected)
{
    const QByteArray name = detected.toUpper();
    if (name == "GB18030" || name == "GBK" || name == "GB2312" || name == "HZ-GB-2312")
        return candidates[0];
    if (name.startsWith("BIG5") || name == "EUC-TW")
        return candidates[1];
    if (name == "SHIFT_JIS" || name == "SJIS" || name == "WINDOWS-31J")
        return candidates[2];
    return {};
}

QByteArray detect(const QList<QByteArray> &rawNames)
{
    QList<QByteArray> foreign;
    for (const QByteArray &raw : rawNames) {
        if (!isUtf8(raw))
            foreign << raw;
    }
    if (foreign.isEmpty())
        return utf8;
    // Only a code page every name is valid in can be the one they were written in.
    QList<QByteArray> possible;
    for (const QByteArray &candidate : candidates) {
        const bool all = std::all_of(foreign.begin(), foreign.end(),
                                     [&](const QByteArray &raw) { return convert(candidate, raw).has_value(); });
        if (all)
            possible << candidate;
    }
    if (possible.isEmpty())
        return lastChoice;
    if (possible.size() == 1)
        return possible[0];
    // Big5 bytes are all valid GBK, and most Shift-JIS too: the detectors tell them apart.
    const QByteArray text = foreign.join('\n');
    if (uchardet_t detector = uchardet_new()) {
        QByteArray found;
        if (uchardet_handle_data(detector, text.constData(), size_t(text.size())) == 0) {
            uchardet_data_end(detector);
            found = candidateOf(uchardet_get_charset(detector));
        }
        uchardet_delete(detector);
        if (possible.contains(found))
            return found;
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), &ucsdet_close);
    ucsdet_setText(detector.get(), text.constData(), int32_t(text.size()), &status);
    int32_t count = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &status);
    // On a few short names ICU often has no opinion (the same low confidence for several):
    // then the most common code page of the possible ones is taken.
    QByteArray best;
    int32_t bestConfidence = -1;
    for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
        const QByteArray found = candidateOf(ucsdet_getName(matches[i], &status));
        const int32_t confidence = ucsdet_getConfidence(matches[i], &status);
        if (!possible.contains(found))
            continue;
        if (confidence > bestConfidence
            || (confidence == bestConfidence && possible.indexOf(found) < possible.indexOf(best))) {
            best = found;
            bestConfidence = confidence;
        }
    }
    if (!best.isEmpty())
        return best;
    return possible[0];
}

} // namespace

EntryNames::EntryNames(const QList<QByteArray> &rawNames)
    : m_codePage(detect(rawNames))
{
}

QString EntryNames::decode(const QByteArray &raw) const
{
    // Names in UTF-8 (the zip's flag, Info-ZIP's Unicode path field, 7z and RAR names) are
    // UTF-8 whatever the others are.
    if (const auto text = convert(utf8, raw))
        return *text;
    if (const auto text = convert(m_codePage, raw))
        return *text;
    return *convert(lastChoice, raw);
}

QString EntryNames::displayName(const QByteArray &nativeName)
{
    // Decided per part: a folder made by hand in UTF-8 may hold a file unpacked in GBK.
    QStringList parts;
    for (const QByteArray &part : nativeName.split('/'))
        parts << EntryNames({part}).decode(part);
    return parts.join(QLatin1Char('/'));
}

} // namespace kv
