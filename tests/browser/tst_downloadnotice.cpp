// SPDX-License-Identifier: GPL-3.0-or-later
// The notice of a finished download, as real widgets: what it offers for a plain file, a
// program, a skin and a hostile skin archive, which button Enter presses, what each button
// hands to the desktop or the players, and what keyboard and screen readers reach.
#include "fakeports.h"
#include "fakeskinuse.h"
#include "browser/downloaddialogs.h"
#include "browser/browsertexts.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextLayout>
#include <QTest>

using namespace kv;
using namespace kv::fakes;
using Offer = FinishedDownload::Offer;

Q_DECLARE_METATYPE(FinishedDownload::Offer)

namespace {

const QString Path = QStringLiteral("/home/user/下载/velmoria jade #1.wsz");
const QString Close = QStringLiteral("<close>");
const QString Enter = QStringLiteral("<Enter>");

// A classic skin's main window picture as a skin stores it.
QByteArray mainPicture(QSize size = {275, 116}, QColor colour = QColor(0x33, 0x33, 0x8a))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bmp;
}

// The text without the word joiners and no-break spaces that keep Chinese phrases whole.
QString readable(QString text)
{
    return text.remove(QChar(0x2060)).replace(QChar(0x00A0), QLatin1Char(' '));
}

// Where a laid-out text breaks its lines: the index of each line's first character but the first's.
QList<int> lineBreaks(const QString &text, const QFont &font, qreal width)
{
    QList<int> breaks;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (line.textStart() > 0)
                breaks << line.textStart();
        }
        layout.endLayout();
    }
    return breaks;
}

// Whether a line may end before text[at]: after a phrase's punctuation, at a space, or
// between two characters of a Latin word or path; never inside a menu name in 「」.
bool goodBreak(const QString &text, int at)
{
    const QChar before = text.at(at - 1), after = text.at(at);
    if (text.left(at).count(QChar(0x300C)) > text.left(at).count(QChar(0x300D)))
        return false;
    return QStringLiteral("，。；：、！？）」").contains(before) || before.isSpace() || after.isSpace()
           || (before.unicode() < 0x80 && after.unicode() < 0x80);
}

QString nameOf(QAbstractButton *button, QMessageBox *box)
{
    return button == box->button(QMessageBox::Close) ? Close : button->text();
}

// A finished download the skin support took for a skin, offered with 使用此皮肤 through skins.
FinishedDownload skinDownload(SkinUse *skins, const QByteArray &mainBmp = mainPicture())
{
    FinishedDownload done;
    done.skins = skins;
    done.title = BrowserTexts::doneTitle;
    done.text = BrowserTexts::doneText(Path);
    done.path = Path;
    done.skin.path = Path;
    done.offer = Offer::UseSkin;
    done.pictures = {{QStringLiteral("main.bmp"), mainBmp}};
    return done;
}

} // namespace

class TestDownloadNotice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void offersWhatSuitsTheFile_data();
    void offersWhatSuitsTheFile();
    void skinPreviewAtThePaneScale_data();
    void skinPreviewAtThePaneScale();
    void packPictureOnePerSkin_data();
    void packPictureOnePerSkin();
    void useSkinReachedByKeyboardAndScreenReader();
    void skinResultInParagraphs_data();
    void skinResultInParagraphs();
    void packIsOfferedAsAPack();

private:
    QMessageBox *notice(const QString &name = QStringLiteral("downloadDone")) const;
    QMessageBox *showNotice(DownloadDialogs &dialogs, const FinishedDownload &done);
    QMessageBox *useSkin(DownloadDialogs &dialogs);

    QWidget m_window;
    Journal m_journal;
    Failures m_failures;
    FakeDesktopOpener m_desktop{m_journal, m_failures};
    FakeSkinUse m_skins;
};

void TestDownloadNotice::initTestCase()
{
    m_window.resize(890, 550);
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
}

void TestDownloadNotice::init()
{
    m_journal.clear();
    m_skins.used.clear();
    m_skins.report = {true, {QStringLiteral("Audacious：皮肤已安装并选用。"), QStringLiteral("Qmmp：皮肤已安装并选用。")}};
}

void TestDownloadNotice::cleanup()
{
    // A skin's answer is handed to the window in a queued call, which may still wait when a
    // test has seen what it looks at: delivered now, it cannot open a notice in the next test.
    QCoreApplication::sendPostedEvents();
    for (QMessageBox *box : m_window.findChildren<QMessageBox *>())
        delete box;
}

QMessageBox *TestDownloadNotice::notice(const QString &name) const
{
    return m_window.findChild<QMessageBox *>(name);
}

QMessageBox *TestDownloadNotice::showNotice(DownloadDialogs &dialogs, const FinishedDownload &done)
{
    dialogs.informDone(done);
    QMessageBox *box = notice();
    if (box && !QTest::qWaitForWindowExposed(box))
        return nullptr;
    return box;
}

void TestDownloadNotice::offersWhatSuitsTheFile_data()
{
    QTest::addColumn<Offer>("offer");
    QTest::addColumn<QStringList>("buttons");    // in any order
    QTest::addColumn<QString>("defaultButton");
    QTest::addColumn<QString>("press");           // a button's text, Close or Enter
    QTest::addColumn<QStringList>("handedOver");  // what reached the desktop
    QTest::addColumn<bool>("skinUsed");

    const QString open = BrowserTexts::openLabel;
    const QString folder = BrowserTexts::showInFolderLabel;
    const QString use = BrowserTexts::useSkinLabel;
    const QStringList nothing;

    QTest::newRow("file: open") << Offer::Open << QStringList{open, folder, Close} << Close << open
                                << QStringList{"openFile:" + Path} << false;
    QTest::newRow("file: show in folder") << Offer::Open << QStringList{open, folder, Close} << Close << folder
                                          << QStringList{"showInFolder:" + Path} << false;
    QTest::newRow("file: Enter only closes") << Offer::Open << QStringList{open, folder, Close} << Close
                                             << Enter << nothing << false;
    QTest::newRow("program: no open") << Offer::FolderOnly << QStringList{folder, Close} << Close << folder
                                      << QStringList{"showInFolder:" + Path} << false;
    QTest::newRow("program: Enter only closes") << Offer::FolderOnly << QStringList{folder, Close} << Close
                                                << Enter << nothing << false;
    QTest::newRow("skin: use") << Offer::UseSkin << QStringList{use, folder, Close} << use << use << nothing
                               << true;
    QTest::newRow("skin: Enter uses it") << Offer::UseSkin << QStringList{use, folder, Close} << use << Enter
                                         << nothing << true;
    QTest::newRow("skin: show in folder") << Offer::UseSkin << QStringList{use, folder, Close} << use << folder
                                          << QStringList{"showInFolder:" + Path} << false;
    QTest::newRow("hostile skin: no use, no open") << Offer::SkinRefused << QStringList{folder, Close} << Close
                                                   << Enter << nothing << false;
}

void TestDownloadNotice::offersWhatSuitsTheFile()
{
    QFETCH(Offer, offer);
    QFETCH(QStringList, buttons);
    QFETCH(QString, defaultButton);
    QFETCH(QString, press);
    QFETCH(QStringList, handedOver);
    QFETCH(bool, skinUsed);

    FinishedDownload done;
    done.title = BrowserTexts::doneTitle;
    done.text = BrowserTexts::doneText(Path);
    done.path = Path;
    done.skin.path = Path;
    done.offer = offer;
    if (offer == Offer::FolderOnly)
        done.note = BrowserTexts::programNote;
    else if (offer == Offer::SkinRefused)
        done.note = QStringLiteral("这个皮肤压缩包含有指向压缩包以外的路径，已拒绝使用。");
    else if (offer == Offer::UseSkin)
        done.note = BrowserTexts::skinNote;
    if (offer == Offer::UseSkin) {
        done.pictures = {{QStringLiteral("main.bmp"), mainPicture()}};
        done.skins = &m_skins;
    }

    DownloadDialogs dialogs(&m_window, m_desktop);
    QMessageBox *box = showNotice(dialogs, done);
    QVERIFY(box);
    QVERIFY(!box->isModal());
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QCOMPARE(box->windowTitle(), BrowserTexts::doneTitle);
    QVERIFY(box->text().startsWith(done.text));
    QVERIFY(box->text().endsWith(done.note));

    QStringList shown;
    for (QAbstractButton *b : box->buttons())
        shown << nameOf(b, box);
    std::sort(shown.begin(), shown.end());
    std::sort(buttons.begin(), buttons.end());
    QCOMPARE(shown, buttons);
    QVERIFY(box->defaultButton());
    QCOMPARE(nameOf(box->defaultButton(), box), defaultButton);
    // Nothing is handed over before the user says so.
    QCoreApplication::processEvents();
    QVERIFY(m_journal.isEmpty());
    QVERIFY(m_skins.used.isEmpty());

    if (press == Enter) {
        box->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(box));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Return);
    } else {
        QAbstractButton *target = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            if (nameOf(b, box) == press)
                target = b;
        }
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton);
    }
    QTRY_VERIFY(!notice());

    QCOMPARE(m_journal, handedOver);
    QCOMPARE(m_skins.used, skinUsed ? QStringList{Path} : QStringList());
    QMessageBox *result = notice(QStringLiteral("skinResult"));
    QCOMPARE(bool(result), skinUsed);
    if (result) {
        // One notice with the players' paragraphs, as plain text.
        QCOMPARE(result->windowTitle(), BrowserTexts::skinResultTitle);
        // At once it says the work is under way, then it gives the players' paragraphs.
        QTRY_COMPARE(readable(result->text()), m_skins.report.lines.join(QStringLiteral("\n\n")));
        QCOMPARE(result->textFormat(), Qt::PlainText);
        QVERIFY(!result->isModal());
        QCOMPARE(m_window.findChildren<QMessageBox *>(QStringLiteral("skinResult")).size(), 1);
    }
}

void TestDownloadNotice::skinPreviewAtThePaneScale_data()
{
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<qreal>("ratio"); // the screen's; the test runs at 1 and at 1.5
    QTest::addColumn<int>("factor");  // device pixels per pixel of the skin

    QTest::newRow("100 %") << 1.0 << 1.0 << 1;
    QTest::newRow("200 %") << 2.0 << 1.0 << 2;
    QTest::newRow("150 %: the nearest whole factor") << 1.5 << 1.0 << 2;
    QTest::newRow("125 %") << 1.25 << 1.0 << 1;
    QTest::newRow("50 %: never below the skin's own pixels") << 0.5 << 1.0 << 1;
    QTest::newRow("300 %") << 3.0 << 1.0 << 3;
    // 4 × 275 is wider than the 890 pixels of the window: the largest factor that fits.
    QTest::newRow("400 %: kept inside the window") << 4.0 << 1.0 << 3;
    QTest::newRow("100 % on a 150 % screen") << 1.0 << 1.5 << 2;
    QTest::newRow("200 % on a 150 % screen") << 2.0 << 1.5 << 3;
    // The window is 1335 device pixels wide there.
    QTest::newRow("400 % on a 150 % screen: kept inside") << 4.0 << 1.5 << 4;
}

void TestDownloadNotice::skinPreviewAtThePaneScale()
{
    QFETCH(qreal, zoom);
    QFETCH(qreal, ratio);
    QFETCH(int, factor);
    if (!qFuzzyCompare(m_window.devicePixelRatioF(), ratio))
        QSKIP("a row for another screen");

    // A checkerboard of single pixels: any smoothing or uneven scaling shows at once.
    QImage main(275, 116, QImage::Format_RGB32);
    for (int y = 0; y < main.height(); ++y) {
        for (int x = 0; x < main.width(); ++x)
            main.setPixelColor(x, y, (x + y) % 2 ? QColor(0x33, 0x33, 0x8a) : QColor(0xf0, 0xe0, 0x10));
    }
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    main.save(&buffer, "BMP");

    FinishedDownload done = skinDownload(&m_skins, bmp);
    DownloadDialogs dialogs(&m_window, m_desktop, [zoom] { return zoom; });
    QMessageBox *box = showNotice(dialogs, done);
    QVERIFY(box);

    const QPixmap preview = box->iconPixmap();
    QVERIFY(!preview.isNull());
    QCOMPARE(preview.devicePixelRatio(), ratio);
    const int device = factor;
    QCOMPARE(preview.size(), main.size() * device);
    const QImage shown = preview.toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != main.pixel(x / device, y / device))
                QFAIL(qPrintable(QStringLiteral("device pixel %1,%2 is not the skin's %3,%4")
                                     .arg(x).arg(y).arg(x / device).arg(y / device)));
        }
    }
}

void TestDownloadNotice::packPictureOnePerSkin_data()
{
    QTest::addColumn<int>("skins");
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<qreal>("ratio");  // the screen's; the test runs at 1 and at 1.5
    QTest::addColumn<int>("factor");   // device pixels per pixel of each skin
    QTest::addColumn<int>("perRow");

    QTest::newRow("two side by side") << 2 << 1.0 << 1.0 << 1 << 2;
    QTest::newRow("four: three to a row") << 4 << 1.0 << 1.0 << 1 << 3;
    // Three at 200 % would be 1662 pixels wide: each at the factor that lets the row fit.
    QTest::newRow("three at 200 %: kept inside the window") << 3 << 2.0 << 1.0 << 1 << 3;
    QTest::newRow("two on a 150 % screen") << 2 << 1.0 << 1.5 << 2 << 2;
    QTest::newRow("three on a 150 % screen: kept inside") << 3 << 1.0 << 1.5 << 1 << 3;
}

void TestDownloadNotice::packPictureOnePerSkin()
{
    QFETCH(int, skins);
    QFETCH(qreal, zoom);
    QFETCH(qreal, ratio);
    QFETCH(int, factor);
    QFETCH(int, perRow);
    if (!qFuzzyCompare(m_window.devicePixelRatioF(), ratio))
        QSKIP("a row for another screen");

    FinishedDownload done = skinDownload(&m_skins);
    done.pictures.clear();
    done.skin.verdict = SkinInspection::Verdict::Pack;
    QList<QColor> colours;
    for (int i = 0; i < skins; ++i) {
        colours << QColor::fromHsv(i * 60, 200, 200).toRgb();
        QImage main(275, 116, QImage::Format_RGB32);
        main.fill(colours.last());
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        main.save(&buffer, "BMP");
        done.skin.skins << FoundSkin{QStringLiteral("skin %1").arg(i), bmp, {{QStringLiteral("main.bmp"), bmp}}};
    }
    done.pictures = done.skin.skins.first().pictures;
    DownloadDialogs dialogs(&m_window, m_desktop, [zoom] { return zoom; });
    QMessageBox *box = showNotice(dialogs, done);
    QVERIFY(box);

    const QPixmap sheet = box->iconPixmap();
    QCOMPARE(sheet.devicePixelRatio(), ratio);
    const QImage shown = sheet.toImage().convertToFormat(QImage::Format_RGB32);
    const QSize cell = QSize(275, 116) * factor;
    const int gap = qRound(6 * ratio);
    const int rows = (skins + perRow - 1) / perRow;
    QCOMPARE(shown.size(), QSize(perRow * cell.width() + (perRow - 1) * gap, rows * cell.height() + (rows - 1) * gap));
    QVERIFY(shown.width() <= m_window.width() * ratio);
    // Each skin whole, in its own colour, from its first device pixel to its last.
    for (int i = 0; i < skins; ++i) {
        const QPoint corner((i % perRow) * (cell.width() + gap), (i / perRow) * (cell.height() + gap));
        for (const QPoint &p : {corner, corner + QPoint(cell.width() - 1, cell.height() - 1)})
            QCOMPARE(shown.pixel(p), colours[i].rgb());
    }
}

void TestDownloadNotice::useSkinReachedByKeyboardAndScreenReader()
{
    FinishedDownload done = skinDownload(&m_skins);
    DownloadDialogs dialogs(&m_window, m_desktop);
    QMessageBox *box = showNotice(dialogs, done);
    QVERIFY(box);
    QPushButton *use = nullptr;
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == BrowserTexts::useSkinLabel)
            use = qobject_cast<QPushButton *>(b);
    }
    QVERIFY(use);

    // What a screen reader sees: a push button named with its text, with a Press action, as
    // the notice's other buttons are.
    for (QAbstractButton *b : box->buttons()) {
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(b);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), b->text());
        QVERIFY(button->actionInterface());
        QVERIFY(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QVERIFY(button->state().focusable);
    }

    // The keyboard reaches it with Tab from any other button, as it reaches the others.
    box->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(box));
    box->button(QMessageBox::Close)->setFocus();
    QTRY_VERIFY(box->button(QMessageBox::Close)->hasFocus());
    for (int tabs = 0; tabs < box->buttons().size() && !use->hasFocus(); ++tabs)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(use->hasFocus());

    // The screen reader's Press uses the skin, as a click does.
    QAccessible::queryAccessibleInterface(use)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(!notice());
    QCOMPARE(m_skins.used, QStringList{Path});
    QVERIFY(notice(QStringLiteral("skinResult")));
}

QMessageBox *TestDownloadNotice::useSkin(DownloadDialogs &dialogs)
{
    FinishedDownload done = skinDownload(&m_skins);
    QMessageBox *box = showNotice(dialogs, done);
    if (!box)
        return nullptr;
    QTest::mouseClick(box->defaultButton(), Qt::LeftButton);
    QMessageBox *result = nullptr;
    // It says at once that the work is under way, then gives the players' answer.
    if (!QTest::qWaitFor([&] {
            result = notice(QStringLiteral("skinResult"));
            return result && result->text() != BrowserTexts::skinUnderWay;
        }))
        return nullptr;
    return QTest::qWaitForWindowExposed(result) ? result : nullptr;
}

void TestDownloadNotice::skinResultInParagraphs_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("restartOffers");
    // Whether Qt, left alone, breaks these lines inside a phrase: the check can tell.
    QTest::addColumn<bool>("breaksInPhrases");
    // The players' own lines, long enough to wrap.
    QTest::newRow("shown at once, chosen for the next start with a restart offered")
        << QStringList{QStringLiteral("Audacious：皮肤已安装，现在就显示在 Audacious 上。"),
                       QStringLiteral("Qmmp：皮肤已安装并选用，Qmmp 正在运行，下次启动时显示。也可以在 Qmmp 的「设置」"
                                      "→「外观」→「皮肤」中选用它。")}
        << QStringList{QStringLiteral("Qmmp")} << true;
    QTest::newRow("a path and the classic interface off, no restart")
        << QStringList{QStringLiteral("Audacious：皮肤已安装并选用，Audacious 正在运行，下次启动时显示。Audacious "
                                      "现在用的不是经典界面，皮肤要在经典界面中才能看到：打开「设置 ...」，在「外观」"
                                      "中把「界面：」选为「Winamp 经典界面」。"),
                       QStringLiteral("Qmmp：皮肤已安装到 ~/.qmmp/skins/velmoria_jade；Qmmp 正在运行，请在 Qmmp "
                                      "的「设置」→「外观」→「皮肤」中选用它。")}
        << QStringList() << false;
}

// One paragraph per player with space between, lines that never break inside a Chinese
// phrase, and a restart only where offered, only on its button.
void TestDownloadNotice::skinResultInParagraphs()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, restartOffers);
    QFETCH(bool, breaksInPhrases);
    m_skins.report = {true, lines, true, restartOffers};
    m_skins.restartLine = QStringLiteral("Qmmp 已重新启动，显示新皮肤。");
    m_skins.restarted.clear();
    DownloadDialogs dialogs(&m_window, m_desktop);
    QMessageBox *result = useSkin(dialogs);
    QVERIFY(result);
    // A player with a restart button says so in its paragraph; the command line has none.
    QStringList shown = lines;
    for (QString &paragraph : shown)
        if (restartOffers.contains(paragraph.section(QStringLiteral("："), 0, 0)))
            paragraph += BrowserTexts::restartPlayerHint.arg(paragraph.section(QStringLiteral("："), 0, 0));
    QCOMPARE(readable(result->text()), shown.join(QStringLiteral("\n\n")));

    auto *label = result->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    const qreal width = label->contentsRect().width();
    const QList<int> breaks = lineBreaks(result->text(), label->font(), width);
    QVERIFY2(!breaks.isEmpty(), "the lines are long enough to wrap");
    const QStringList paragraphs = result->text().split(QLatin1Char('\n'));
    int broken = 0;
    for (const QString &paragraph : paragraphs)
        for (int at : lineBreaks(paragraph, label->font(), width))
            broken += goodBreak(paragraph, at) ? 0 : 1;
    QCOMPARE(broken, 0);
    // Without the joiners Qt breaks inside phrases.
    int plainBroken = 0;
    for (const QString &paragraph : readable(result->text()).split(QLatin1Char('\n')))
        for (int at : lineBreaks(paragraph, label->font(), width))
            plainBroken += goodBreak(paragraph, at) ? 0 : 1;
    if (breaksInPhrases)
        QVERIFY(plainBroken > 0);

    QStringList restartButtons;
    for (QAbstractButton *button : result->buttons())
        if (button->text().startsWith(BrowserTexts::restartPlayerLabel.arg(QString())))
            restartButtons << button->text();
    QStringList expected;
    for (const QString &player : restartOffers)
        expected << BrowserTexts::restartPlayerLabel.arg(player);
    QCOMPARE(restartButtons, expected);
    QCoreApplication::processEvents();
    QCOMPARE(m_skins.restarted, QStringList());
    if (restartOffers.isEmpty())
        return;
    for (QAbstractButton *button : result->buttons())
        if (button->text() == expected.first())
            QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(notice(QStringLiteral("restartResult")));
    QCOMPARE(m_skins.restarted, restartOffers);
    QCOMPARE(readable(notice(QStringLiteral("restartResult"))->text()), m_skins.restartLine);
}

// A pack (皮肤合集) is offered as one: its own button, every skin's picture, one use.
void TestDownloadNotice::packIsOfferedAsAPack()
{
    FinishedDownload done = skinDownload(&m_skins);
    done.pictures.clear();
    done.note = BrowserTexts::skinPackNote(2);
    done.skin.path = Path;
    done.skin.verdict = SkinInspection::Verdict::Pack;
    const QColor first(0x33, 0x33, 0x8a), second(0xc0, 0x40, 0x20);
    done.skin.skins = {FoundSkin{QStringLiteral("蓝色"), {}, {{QStringLiteral("main.bmp"), mainPicture({275, 116}, first)}}},
                       FoundSkin{QStringLiteral("Red"), {}, {{QStringLiteral("main.bmp"), mainPicture({275, 116}, second)}}}};
    done.pictures = done.skin.skins[0].pictures;
    DownloadDialogs dialogs(&m_window, m_desktop, [] { return 1.0; });
    QMessageBox *box = showNotice(dialogs, done);
    QVERIFY(box);
    QPushButton *use = nullptr;
    for (QAbstractButton *b : box->buttons()) {
        QVERIFY(b->text() != BrowserTexts::useSkinLabel);
        if (b->text() == BrowserTexts::useSkinsLabel)
            use = qobject_cast<QPushButton *>(b);
    }
    QVERIFY(use);
    QCOMPARE(box->defaultButton(), use);
    QVERIFY(box->text().contains(BrowserTexts::skinPackNote(2)));

    // Both main windows, side by side.
    const QImage shown = box->iconPixmap().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = box->iconPixmap().devicePixelRatio();
    QVERIFY(shown.width() >= int(2 * 275 * ratio));
    QCOMPARE(shown.pixelColor(int(10 * ratio), shown.height() / 2), first);
    QCOMPARE(shown.pixelColor(shown.width() - int(10 * ratio), shown.height() / 2), second);

    use->click();
    QCOMPARE(m_skins.used, QStringList{Path});
}

int main(int argc, char *argv[])
{
    // The accessibility interfaces exist only while something listens, as a screen reader does.
    QApplication application(argc, argv);
    QAccessible::setActive(true);
    TestDownloadNotice test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_downloadnotice.moc"
