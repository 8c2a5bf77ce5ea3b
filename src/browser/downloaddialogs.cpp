// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/downloaddialogs.h"

#include "core/failurepolicy.h"
#include "core/ports.h"
#include "browser/dialogwait.h"
#include "skinpicture/skinpicture.h"
#include "skins/skinuse.h"
#include "browser/browsertexts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

#include <limits>
#include <thread>

namespace kv {

namespace {
// QProgressDialog counts in int; large files are shown in KiB.
constexpr qint64 ProgressUnit = 1024;
}

DownloadDialogs::DownloadDialogs(QWidget *parent, DesktopOpenerPort &desktop, std::function<qreal()> zoom)
    : m_parent(parent)
    , m_desktop(desktop)
    , m_zoom(std::move(zoom))
{
}

DownloadDialogs::~DownloadDialogs()
{
    for (const QPointer<QProgressDialog> &dialog : std::as_const(m_progress))
        delete dialog.data();
}

namespace {

// A skin's main window as the players draw it, at the pane's zoom on a screen of this pixel
// ratio: each of its pixels a whole number of device pixels, so its edges stay sharp at 150 %
// as at 200 %, and never larger than bounds (device pixels) where it can help it.
QImage skinImage(const SkinPictures &pictures, qreal zoom, qreal ratio, QSize bounds)
{
    const QImage image = drawMainWindow(pictures);
    if (image.isNull())
        return {};
    return scaledWhole(image, wholeFactor((zoom > 0 ? zoom : 1.0) * ratio, image.size(), bounds));
}

qreal pixelRatio(const QWidget *window)
{
    return window ? window->devicePixelRatioF() : 1.0;
}

QSize deviceSize(const QWidget *window)
{
    return window ? (QSizeF(window->size()) * pixelRatio(window)).toSize() : QSize();
}

QPixmap skinPreview(const SkinPictures &pictures, qreal zoom, const QWidget *window)
{
    QPixmap pixmap = QPixmap::fromImage(skinImage(pictures, zoom, pixelRatio(window), deviceSize(window)));
    pixmap.setDevicePixelRatio(pixelRatio(window));
    return pixmap;
}

// A pack's pictures side by side, up to three to a row (fewer where the window is narrow),
// each drawn as a single skin's is: whole device pixels, small enough for a row to fit.
QPixmap packPreview(const QList<FoundSkin> &skins, qreal zoom, const QWidget *window)
{
    const qreal ratio = pixelRatio(window);
    const int gap = qRound(6 * ratio);
    const QSize windowSize = deviceSize(window);
    const int fitting = windowSize.isEmpty() ? 3 : (windowSize.width() + gap) / (MainWindowSize.width() + gap);
    const int perRow = qBound(1, fitting, 3);
    const int columns = int(qMin<qsizetype>(perRow, skins.size()));
    const QSize cellBounds = windowSize.isEmpty() || columns == 0
        ? QSize()
        : QSize((windowSize.width() - (columns - 1) * gap) / columns, windowSize.height());
    QList<QImage> pictures;
    for (const FoundSkin &skin : skins) {
        const QImage picture = skinImage(skin.pictures, zoom, ratio, cellBounds);
        if (!picture.isNull())
            pictures << picture;
    }
    if (pictures.isEmpty())
        return {};
    QSize cell;
    for (const QImage &picture : std::as_const(pictures))
        cell = cell.expandedTo(picture.size());
    const int shown = int(qMin<qsizetype>(perRow, pictures.size()));
    const int rows = int((pictures.size() + perRow - 1) / perRow);
    QImage sheet(shown * cell.width() + (shown - 1) * gap, rows * cell.height() + (rows - 1) * gap,
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    for (int i = 0; i < pictures.size(); ++i)
        painter.drawImage(QPoint((i % perRow) * (cell.width() + gap), (i / perRow) * (cell.height() + gap)), pictures[i]);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(sheet);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// Qt breaks Chinese text between any two characters: a word joiner between the characters
// of a phrase keeps it whole, so lines break only after its punctuation or at a space, and
// a player's menu name in 「」 stays whole, its spaces made no-break ones (Qt breaks at a
// space whatever joins it).
QString unbrokenPhrases(const QString &text)
{
    static const QString breaksAfter = QStringLiteral("，。；：、！？）」\n");
    QString result;
    result.reserve(text.size() * 2);
    bool inName = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar here = text[i];
        result += inName && here == QLatin1Char(' ') ? QChar(0x00A0) : here;
        if (here == QChar(0x300C))
            inName = true;
        else if (here == QChar(0x300D))
            inName = false;
        if (i + 1 == text.size())
            break;
        const QChar next = text[i + 1];
        const bool latin = here.unicode() < 0x80 && next.unicode() < 0x80;
        const bool joined = inName ? here != QLatin1Char('\n')
                                   : !latin && !here.isSpace() && !next.isSpace() && !breaksAfter.contains(here);
        if (joined && !next.isLowSurrogate())
            result += QChar(0x2060);
    }
    return result;
}

QMessageBox *skinNotice(QWidget *parent, const QString &name, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Information, BrowserTexts::skinResultTitle, text, QMessageBox::Ok, parent);
    box->setObjectName(name);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    return box;
}

QMessageBox *skinResultNotice(QWidget *parent)
{
    return skinNotice(parent, QStringLiteral("skinResult"), BrowserTexts::skinUnderWay);
}

// A restart is done only on the click of its button, never as part of using the skin.
void offerRestarts(QMessageBox *box, const QStringList &players, SkinUse *skins, const QPointer<QWidget> &owner)
{
    for (const QString &player : players) {
        QPushButton *restart = box->addButton(BrowserTexts::restartPlayerLabel.arg(player), QMessageBox::ActionRole);
        QObject::connect(restart, &QPushButton::clicked, box, [skins, player, owner] {
            // Bounded, but seconds long: the window goes on meanwhile.
            std::thread([skins, player, owner] {
                const QString line = skins->restart(player);
                QMetaObject::invokeMethod(
                    qApp,
                    [owner, line] { skinNotice(owner, QStringLiteral("restartResult"), unbrokenPhrases(line))->show(); },
                    Qt::QueuedConnection);
            }).detach();
        });
    }
}

// The notice says at once that the work is under way and gives the players' answer when it
// is there, one paragraph per player with space between them; the window goes on
// meanwhile. Closed before, the answer comes in a notice of its own.
void useSkin(QWidget *parent, SkinUse *skins, const SkinInspection &skin)
{
    QMessageBox *box = skinResultNotice(parent);
    box->show();
    skins->useInBackground(skin, [skins, notice = QPointer<QMessageBox>(box),
                                  owner = QPointer<QWidget>(parent)](const SkinUseReport &report) {
        // On the skin support's thread: the notice is touched on the window's own.
        QMetaObject::invokeMethod(
            qApp,
            [skins, notice, owner, report] {
                QMessageBox *shown = notice ? notice.data() : skinResultNotice(owner);
                shown->setIcon(report.anyPlayerGotIt ? QMessageBox::Information : QMessageBox::Warning);
                // A player with a restart button says so in its own paragraph.
                QStringList paragraphs = report.lines;
                for (const QString &player : report.restartOffers)
                    for (QString &paragraph : paragraphs)
                        if (paragraph.startsWith(player + QStringLiteral("：")))
                            paragraph += BrowserTexts::restartPlayerHint.arg(player);
                shown->setText(unbrokenPhrases(paragraphs.join(QStringLiteral("\n\n"))));
                offerRestarts(shown, report.restartOffers, skins, owner);
                shown->show();
            },
            Qt::QueuedConnection);
    });
}

} // namespace

QString DownloadDialogs::askSavePath(const QString &title, const QString &proposedPath)
{
    auto *dialog = new QFileDialog(m_parent, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Replacing a file is asked by the download logic, in its own words.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->selectFile(proposedPath);
    const QPointer<QFileDialog> guard(dialog);
    const bool accepted = waitForAnswer(dialog) == QDialog::Accepted;
    const QString path = accepted && guard ? guard->selectedFiles().value(0) : QString();
    delete guard.data();
    return path;
}

bool DownloadDialogs::confirm(const QString &title, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, m_parent);
    box->setDefaultButton(QMessageBox::No);
    const QPointer<QMessageBox> guard(box);
    bool yes = false;
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [&yes, box](QAbstractButton *button) { yes = box->standardButton(button) == QMessageBox::Yes; });
    const bool answered = waitForAnswer(box) != QDialog::Rejected;
    delete guard.data();
    return answered && yes;
}

void DownloadDialogs::inform(Notice kind, const QString &title, const QString &text)
{
    // Not modal: the notice comes from inside the engine's callbacks, which must not wait.
    auto *box = new QMessageBox(kind == Notice::Failed ? QMessageBox::Warning : QMessageBox::Information, title,
                                text, QMessageBox::Ok, m_parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void DownloadDialogs::informDone(const FinishedDownload &done)
{
    using Offer = FinishedDownload::Offer;
    // What the download logic decided: a skin is offered only where there is skin support.
    const Offer offer = done.offer;
    const QString text = done.note.isEmpty() ? done.text : done.text + QStringLiteral("\n\n") + done.note;
    auto *box = new QMessageBox(offer == Offer::SkinRefused ? QMessageBox::Warning : QMessageBox::Information,
                                done.title, text, QMessageBox::Close, m_parent);
    box->setObjectName(QStringLiteral("downloadDone"));
    box->setTextFormat(Qt::PlainText);
    QPushButton *open = nullptr;
    QPushButton *use = nullptr;
    if (offer == Offer::Open)
        open = box->addButton(BrowserTexts::openLabel, QMessageBox::ActionRole);
    if (offer == Offer::UseSkin) {
        Q_ASSERT(done.skins);
        const bool pack = done.skin.verdict == SkinInspection::Verdict::Pack;
        use = box->addButton(pack ? BrowserTexts::useSkinsLabel : BrowserTexts::useSkinLabel, QMessageBox::AcceptRole);
        const qreal zoom = m_zoom ? m_zoom() : 1.0;
        const QWidget *window = m_parent ? m_parent->window() : nullptr;
        const QPixmap preview = pack ? packPreview(done.skin.skins, zoom, window) : skinPreview(done.pictures, zoom, window);
        if (!preview.isNull())
            box->setIconPixmap(preview);
    }
    QPushButton *folder = box->addButton(BrowserTexts::showInFolderLabel, QMessageBox::ActionRole);
    // Enter never opens anything: it closes the notice, or uses the skin.
    if (use)
        box->setDefaultButton(use);
    else
        box->setDefaultButton(QMessageBox::Close);
    box->setEscapeButton(QMessageBox::Close);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // The notice may outlive these dialogs; it keeps what it needs, all of which lives as long
    // as the program.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [open, folder, use, path = done.path, skin = done.skin, desktop = &m_desktop, skins = done.skins,
                      parent = m_parent](QAbstractButton *clicked) {
                         if (clicked == open && open)
                             skipOnFailure([&] { desktop->openFile(path); });
                         else if (clicked == folder)
                             skipOnFailure([&] { desktop->showInFolder(path); });
                         else if (clicked == use && use)
                             useSkin(parent, skins, skin);
                     });
    box->show();
}

void DownloadDialogs::openProgress(quint32 id, const QString &label, std::function<void()> cancel)
{
    auto *dialog = new QProgressDialog(label, BrowserTexts::cancelDownload, 0, 0, m_parent);
    dialog->setWindowTitle(BrowserTexts::progressTitle);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [cancel = std::move(cancel)] { cancel(); });
    m_progress.insert(id, dialog);
    dialog->show();
}

void DownloadDialogs::updateProgress(quint32 id, qint64 received, qint64 total)
{
    QProgressDialog *dialog = m_progress.value(id);
    if (!dialog)
        return;
    if (total <= 0) {
        dialog->setRange(0, 0); // size unknown: a busy bar
        return;
    }
    const qint64 unit = total > std::numeric_limits<int>::max() ? ProgressUnit : 1;
    dialog->setRange(0, int(total / unit));
    dialog->setValue(int(qMin(received, total) / unit));
}

void DownloadDialogs::closeProgress(quint32 id)
{
    if (QProgressDialog *dialog = m_progress.take(id)) {
        // Closing a progress dialog counts as pressing its cancel button.
        QObject::disconnect(dialog, &QProgressDialog::canceled, nullptr, nullptr);
        dialog->close();
    }
}

} // namespace kv
