/*
 * Writes a bash completion script from the help tables. The first word completes to a module key
 * or --help or --version. The previous word is matched against the common options, then against
 * the options of the module named by the first word, to complete a value; a word starting with a
 * dash completes to the option names collected in $options, and any other word completes to a file
 * name.
 */
#include "cli/CliDocs.h"

#include "cli/CliHelp.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace pictavo::cli {
namespace {

// "-o, --output" gives "-o" and "--output".
std::vector<std::string> Names(const CliOption& o)
{
    // For example "-o, --output" splits into "-o" and "--output".
    std::vector<std::string> names;
    std::string all = o.names;
    std::size_t from = 0;
    while (from < all.size()) {
        std::size_t end = all.find(", ", from);
        if (end == std::string::npos)
            end = all.size();
        names.push_back(all.substr(from, end - from));
        // Skips the two-character separator; after the last name `from` passes the end and the
        // loop stops.
        from = end + 2;
    }
    return names;
}

std::string Joined(const std::vector<std::string>& words, const char* between)
{
    std::string s;
    for (const std::string& w : words)
        s += (s.empty() ? "" : between) + w;
    return s;
}

// A choice of plain words ("jpg|png|bmp") completes to those words.
bool IsChoice(const char* arg)
{
    // A value list such as "jpg|png|bmp" counts; an argument with brackets does not.
    return std::strchr(arg, '|') != nullptr && std::strpbrk(arg, "[]") == nullptr;
}

// The case arms that complete the value after an option.
void ValueArms(std::ostream& out, std::span<const CliOption> options, const char* indent)
{
    for (const CliOption& o : options) {
        // An option with an empty argument takes no value, so it gets no arm.
        if (!*o.arg)
            continue;
        // For example "-o|--output)", so either spelling matches.
        out << indent << Joined(Names(o), "|") << ")\n" << indent;
        if (IsChoice(o.arg)) {
            std::string words = o.arg;
            for (char& c : words)
                if (c == '|')
                    c = ' ';
            out << "    COMPREPLY=($(compgen -W '" << words << "' -- \"$cur\"))\n";
        } else if (std::strcmp(o.arg, "DIR") == 0) {
            out << "    _filedir -d\n";
        } else {
            out << "    :\n"; // a number or a range: nothing to offer
        }
        out << indent << "    return ;;\n";
    }
}

std::string AllNames(std::span<const CliOption> options)
{
    std::vector<std::string> all;
    for (const CliOption& o : options)
        for (std::string& n : Names(o))
            all.push_back(std::move(n));
    return Joined(all, " ");
}

} // namespace

void WriteCliCompletion(std::ostream& out)
{
    std::vector<std::string> keys;
    for (const CliModuleHelp& m : kCliModules)
        keys.emplace_back(m.key);
    out << "# bash completion for pictavo-cli, written from its help table at build time.\n"
           "_pictavo_cli()\n"
           "{\n"
           "    local cur prev words cword\n"
           "    _init_completion || return\n"
           "    if ((cword == 1)); then\n"
           "        COMPREPLY=($(compgen -W '"
        << Joined(keys, " ") << " --help --version' -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    case $prev in\n";
    // These arms come first and return, so a value after a common option completes before the
    // module's arms run.
    ValueArms(out, kCliCommonOptions, "        ");
    out << "    esac\n"
           "    local options='"
        << AllNames(kCliCommonOptions)
        << "'\n"
           "    case ${words[1]} in\n";
    for (const CliModuleHelp& m : kCliModules) {
        out << "        " << m.key << ")\n";
        // Only a module with some option that takes a value gets its own inner case.
        if (std::any_of(m.options.begin(), m.options.end(), [](const CliOption& o) { return *o.arg != '\0'; })) {
            out << "            case $prev in\n";
            ValueArms(out, m.options, "                ");
            out << "            esac\n";
        }
        out << "            options+=' " << AllNames(m.options) << "' ;;\n";
    }
    // An unknown first word gets no completion.
    out << "        *) return ;;\n"
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "    else\n"
           "        _filedir\n"
           "    fi\n"
           "}\n"
           "complete -F _pictavo_cli pictavo-cli\n";
}

} // namespace pictavo::cli
