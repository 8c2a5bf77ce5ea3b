// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandline.h"

#include "utf8.h"

#include <array>
#include <charconv>

namespace {

enum Option { Help, HelpAll, Fail, Hang, NoNotify, Reply, ExitAfterIdle, OptionCount };

struct OptionName
{
    std::string_view name;
    Option option;
    bool takesValue;
};

constexpr std::array<OptionName, 8> Names{{
    {"h", Help, false},
    {"help", Help, false},
    {"help-all", HelpAll, false},
    {"fail", Fail, false},
    {"hang", Hang, false},
    {"no-notify", NoNotify, false},
    {"reply", Reply, true},
    {"exit-after-idle", ExitAfterIdle, true},
}};

constexpr std::string_view HelpText =
    "Notification component KVNotify.CNotify: records each Notify(productId, otherInfo) call "
    "in $KVNOTIFY_LOG or $XDG_STATE_HOME/kvnotify/launches.log. Options may also be given in "
    "$KVNOTIFY_OPTIONS.\n"
    "\n"
    "Options:\n"
    "  -h, --help                   Displays help on commandline options.\n"
    "  --help-all                   Displays help including Qt specific options.\n"
    "  --fail                       Answer Notify with a D-Bus error.\n"
    "  --hang                       Never answer Notify.\n"
    "  --no-notify                  Offer no Notify method.\n"
    "  --reply <text>               Answer Notify with <text> instead of the product\n"
    "                               identifier.\n"
    "  --exit-after-idle <seconds>  Quit after <seconds> without a call (0: never;\n"
    "                               default 60).\n";

const OptionName *find(std::string_view name)
{
    for (const OptionName &entry : Names) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

class Parser
{
public:
    explicit Parser(const std::vector<std::string> &arguments) : m_arguments(arguments) {}

    bool parse()
    {
        bool ok = true;
        bool positionalOnly = false;
        for (m_index = 1; m_index < m_arguments.size(); ++m_index) {
            const std::string &argument = m_arguments[m_index];
            if (positionalOnly || argument.size() < 2 || argument[0] != '-')
                continue; // words are accepted and ignored, "-" among them
            if (argument[1] == '-') {
                if (argument.size() == 2) {
                    positionalOnly = true;
                    continue;
                }
                const std::string name = argument.substr(2, argument.find('=', 2) - 2);
                if (!found(name) || !value(name, argument))
                    ok = false;
            } else if (!shortOptions(argument)) {
                ok = false;
            }
            if (m_index >= m_arguments.size())
                break;
        }
        return ok;
    }

    bool isSet(Option option) const { return m_set[option]; }
    const std::optional<std::string> &lastValue(Option option) const { return m_values[option]; }

    std::string errorText() const
    {
        if (!m_error.empty())
            return m_error;
        if (m_unknown.size() == 1)
            return "Unknown option '" + m_unknown.front() + "'.";
        std::string names;
        for (const std::string &name : m_unknown)
            names += (names.empty() ? "" : ", ") + name;
        return "Unknown options: " + names + ".";
    }

private:
    bool found(const std::string &name)
    {
        const OptionName *entry = find(name);
        if (!entry) {
            m_unknown.push_back(name);
            return false;
        }
        m_set[entry->option] = true;
        return true;
    }

    // The value of an option found in argument, from after its "=" or from the next word.
    bool value(const std::string &name, const std::string &argument)
    {
        const OptionName *entry = find(name);
        if (!entry)
            return true;
        const std::size_t assign = argument.find('=');
        if (entry->takesValue) {
            if (assign != std::string::npos) {
                m_values[entry->option] = argument.substr(assign + 1);
            } else if (++m_index >= m_arguments.size()) {
                m_error = "Missing value after '" + argument + "'.";
                return false;
            } else {
                m_values[entry->option] = m_arguments[m_index];
            }
        } else if (assign != std::string::npos) {
            m_error = "Unexpected value after '" + argument.substr(0, assign) + "'.";
            return false;
        }
        return true;
    }

    // "-abc" is -a -b -c (letters, not bytes); a letter that takes a value takes the rest of
    // the word.
    bool shortOptions(const std::string &argument)
    {
        bool ok = true;
        bool valueFound = false;
        std::string name;
        for (std::size_t pos = 1, next = 1; pos < argument.size(); pos = next) {
            Utf8::next(argument, next);
            name = argument.substr(pos, next - pos);
            if (!found(name))
                ok = false;
            else if (find(name)->takesValue) {
                if (next < argument.size()) {
                    m_values[find(name)->option] = argument.substr(argument[next] == '=' ? next + 1 : next);
                    valueFound = true;
                }
                break;
            } else if (next < argument.size() && argument[next] == '=') {
                break;
            }
        }
        if (!valueFound && !value(name, argument))
            ok = false;
        return ok;
    }

    const std::vector<std::string> &m_arguments;
    std::size_t m_index = 0;
    std::array<bool, OptionCount> m_set{};
    std::array<std::optional<std::string>, OptionCount> m_values{};
    std::vector<std::string> m_unknown;
    std::string m_error;
};

// A whole number, ASCII white space around it allowed, within int.
std::optional<int> toInt(std::string_view text)
{
    constexpr std::string_view Space = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(Space);
    if (first == std::string_view::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(Space) - first + 1);
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9')
            return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

CommandLine::Result CommandLine::parse(const std::vector<std::string> &arguments)
{
    Result result;
    Parser parser(arguments);
    if (!parser.parse()) {
        result.outcome = Outcome::Error;
        result.text = parser.errorText();
        return result;
    }
    if (parser.isSet(Help) || parser.isSet(HelpAll)) {
        result.outcome = Outcome::Help;
        result.text = "Usage: " + (arguments.empty() ? std::string() : arguments.front()) + " [options]\n";
        result.text += HelpText;
        return result;
    }

    const std::optional<int> idle = toInt(parser.lastValue(ExitAfterIdle).value_or("60"));
    if (!idle || *idle < 0) {
        result.outcome = Outcome::Error;
        result.text = "--exit-after-idle needs a number of seconds";
        return result;
    }
    if (parser.isSet(Fail) && parser.isSet(Hang)) {
        result.outcome = Outcome::Error;
        result.text = "--fail and --hang exclude each other";
        return result;
    }
    result.options.fail = parser.isSet(Fail);
    result.options.hang = parser.isSet(Hang);
    result.options.noNotify = parser.isSet(NoNotify);
    result.options.reply = parser.lastValue(Reply);
    result.options.idleSeconds = *idle;
    return result;
}

std::vector<std::string> CommandLine::splitCommand(std::string_view command)
{
    std::vector<std::string> words;
    std::string word;
    int quotes = 0;
    bool quoted = false;
    for (std::size_t pos = 0; pos < command.size();) {
        const std::size_t start = pos;
        const char32_t c = Utf8::next(command, pos);
        if (c == '"') {
            if (++quotes == 3) {
                quotes = 0;
                word += '"';
            }
            continue;
        }
        if (quotes == 1)
            quoted = !quoted;
        quotes = 0;
        if (!quoted && Utf8::isSpace(c)) {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word.append(command.substr(start, pos - start));
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}
