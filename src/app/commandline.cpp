// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"

#include "app/apptexts.h"
#include "kvversion.h"

#include <QStringList>

#include <cstdio>

namespace kv {

namespace {

constexpr char EngineArgsMarker[] = "--webEngineArgs";

// The options QGuiApplication and QApplication take for themselves, with and without a value.
const QStringList QtOptionsWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "qmljsdebugger", "session", "display", "geometry", "title", "name", "visual",
    "ncols", "cmap", "style", "stylesheet", "fn", "font", "bg", "background", "fg", "foreground",
    "btn", "button", "im", "inputstyle"};
const QStringList QtOptionsAlone = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

CommandLine::CommandLine(int argc, char *argv[])
    : m_help({QStringLiteral("h"), QStringLiteral("help")}, QString::fromUtf8(AppTexts::helpOption))
    , m_version({QStringLiteral("v"), QStringLiteral("version")}, QString::fromUtf8(AppTexts::versionOption))
    , m_useSkin(QStringLiteral("use-skin"), QString::fromUtf8(AppTexts::useSkinOption),
                QString::fromUtf8(AppTexts::useSkinValue))
{
    // Qt reads "-platform" as one word; so does this parser, and "-h" stays the short option.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    addListed(m_help);
    addListed(m_version);
    addListed(m_useSkin);
    for (const QString &name : QtOptionsWithValue) {
        QCommandLineOption option(name, QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        m_parser.addOption(option);
    }
    for (const QString &name : QtOptionsAlone) {
        QCommandLineOption option(name);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        m_parser.addOption(option);
    }

    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        if (qstrcmp(argv[i], EngineArgsMarker) == 0)
            break; // the rest is the engine's
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    m_parsed = m_parser.parse(arguments);
}

void CommandLine::addListed(const QCommandLineOption &option)
{
    m_parser.addOption(option);
    m_listed.append(option);
}

std::optional<int> CommandLine::answer() const
{
    if (!m_parsed) {
        print(stderr, QString::fromUtf8(AppTexts::wrongOption).arg(m_parser.errorText()));
        return 2;
    }
    if (!m_parser.positionalArguments().isEmpty()) {
        print(stderr, QString::fromUtf8(AppTexts::wrongArgument).arg(m_parser.positionalArguments().constFirst()));
        return 2;
    }
    if (m_parser.isSet(m_help)) {
        print(stdout, helpText());
        return 0;
    }
    if (m_parser.isSet(m_version)) {
        print(stdout, QStringLiteral("kvvelmoria " KV_VERSION "\n"));
        return 0;
    }
    return std::nullopt;
}

std::optional<QString> CommandLine::skinFile() const
{
    if (!m_parsed || !m_parser.isSet(m_useSkin))
        return std::nullopt;
    return m_parser.value(m_useSkin);
}

QString CommandLine::helpText() const
{
    struct Line
    {
        QString names;
        QString description;
    };
    QList<Line> lines;
    qsizetype width = 0;
    for (const QCommandLineOption &option : m_listed) {
        QStringList names;
        for (const QString &name : option.names())
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString text = names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            text += QStringLiteral(" <") + option.valueName() + QLatin1Char('>');
        width = std::max(width, text.size());
        lines.append({text, option.description()});
    }
    QString help = QString::fromUtf8(AppTexts::helpIntroduction);
    for (const Line &line : lines)
        help += QStringLiteral("  ") + line.names.leftJustified(width + 2) + line.description + QLatin1Char('\n');
    return help + QString::fromUtf8(AppTexts::useSkinStatus);
}

} // namespace kv
