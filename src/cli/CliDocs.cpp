/*
 * Writes the roff manual pages of pictavo-cli, pictavo and pictavo-shell through Roff. The lists
 * of modules, options and exit statuses come from the help tables, so a module or option added
 * there appears in the manuals with no change here. The pictavo-shell page takes its synopsis from
 * the helper's own usage text, split into usage lines and notes.
 */
#include "cli/CliDocs.h"

#include "cli/CliHelp.h"
#include "cli/Roff.h"

#include <string>

namespace pictavo::cli {
namespace {

// Joins the module keys in table order, such as "pdf2image, image2pdf, compresspdf,
// compressimage".
std::string ModuleList()
{
    std::string keys;
    for (const CliModuleHelp& m : kCliModules)
        keys += (keys.empty() ? "" : ", ") + std::string(m.key);
    return keys;
}

// Writes one tagged paragraph per option: names, argument, text.
void Options(Roff& roff, std::span<const CliOption> options)
{
    for (const CliOption& o : options)
        roff.Tagged(o.names, o.arg, o.text);
}

// Used by both the command-line page and the window page, so both describe the same variables.
void Environment(Roff& roff)
{
    roff.Section("ENVIRONMENT");
    roff.Tagged("PICTAVO_DATA_DIR", "", "the data folder with config.ini and one settings folder per module");
    roff.Tagged("XDG_DATA_HOME", "", "without PICTAVO_DATA_DIR, the data folder is $XDG_DATA_HOME/Pictavo "
                                     "(by default ~/.local/share/Pictavo)");
    roff.Tagged("PICTAVO_DEBUG", "", "when set, debug messages go to the standard error");
}

} // namespace

void WriteCliManual(std::ostream& out)
{
    Roff roff(out);
    roff.Title("pictavo-cli", CliVersion());
    roff.Section("NAME");
    // The roff "\-" gives the dash that the NAME line of a manual page expects.
    out << "pictavo-cli \\- convert PDFs and pictures in batches, without a window\n";
    roff.Section("SYNOPSIS");
    roff.Verbatim("pictavo-cli MODULE [OPTIONS] PATH...\npictavo-cli --help | --version");
    roff.Section("DESCRIPTION");
    roff.Para("pictavo-cli runs the batch of one module through the same engine, rules and settings as the "
              "window program pictavo(1). MODULE is one of " + ModuleList() + ".");
    roff.Para("Each PATH is a file or a folder; folders are walked depth first. Each file is accepted or "
              "refused by the module's own rules, with the reason the window would give. The module's saved "
              "settings give the defaults; the options below override them for this run and are never saved. "
              "Results never overwrite an existing file.");
    roff.Para("Progress goes to the standard error: one updating line on a terminal, else a line per file; "
              "the run ends with a summary that counts the files and groups the failures by reason.");
    roff.Section("MODULES");
    for (const CliModuleHelp& m : kCliModules)
        roff.Tagged(m.key, "", m.summary);
    roff.Section("OPTIONS");
    // Each module's options get their own subsection, in the help's order.
    for (const CliModuleHelp& m : kCliModules) {
        roff.Subsection(std::string(m.key) + " options");
        Options(roff, m.options);
    }
    roff.Subsection("Common options");
    Options(roff, kCliCommonOptions);
    // --version is not in the common table, so it is added by hand here.
    roff.Tagged("--version", "", "print the version and end");
    roff.Section("JSON OUTPUT");
    roff.Para("With --json, each file's result is one line on the standard output as soon as it is known:");
    roff.Verbatim("{\"source\":PATH, \"result\":\"succeeded\"|\"failed\"|\"cancelled\"|\"refused\",\n"
                  " \"outputs\":[PATH...], \"errorCode\":N, \"error\":TEXT}");
    roff.Para("and the last line is {\"summary\":{\"succeeded\":S,\"failed\":F,\"cancelled\":C,\"refused\":R}}. "
              "One file is the unit of work, so a big batch can be split into chunks run on several machines "
              "and their lines merged.");
    roff.Section("EXIT STATUS");
    // Exit statuses come from the same table that --help prints.
    for (const CliExitStatus& e : kCliExitStatuses)
        roff.Tagged(e.code, "", e.text);
    Environment(roff);
    roff.Section("EXAMPLES");
    roff.Verbatim("pictavo-cli pdf2image --format png --dpi 150 -o pages report.pdf\n"
                  "pictavo-cli image2pdf --single -o out scan1.jpg scan2.jpg\n"
                  "pictavo-cli compressimage --size 500K --json photos/ > results.jsonl");
    roff.Section("SEE ALSO");
    out << "pictavo(1), pictavo-shell(1), parallel(1)\n";
}

// The window program's page shares the module list and environment with the command-line page. Its
// synopsis and the remaining text are written by hand.
void WriteWindowManual(std::ostream& out)
{
    Roff roff(out);
    roff.Title("pictavo", CliVersion());
    roff.Section("NAME");
    out << "pictavo \\- batch converter for PDFs and pictures\n";
    roff.Section("SYNOPSIS");
    roff.Verbatim("pictavo\npictavo MODULE HANDOFF\npictavo --help | --version");
    roff.Section("DESCRIPTION");
    roff.Para("pictavo is a desktop program that converts PDFs and pictures in batches. Its modules:");
    for (const CliModuleHelp& m : kCliModules)
        roff.Tagged(m.key, "", m.summary);
    roff.Para("Files come into a module's list by dropping them on the window, through its add buttons, "
              "or from the file manager's menu. Every file is a task with its own progress and result; "
              "the end of a batch lists the failed files by reason.");
    roff.Para("Started with a module key and the name of a hand-off file, as the file-manager menus start "
              "it through pictavo-shell(1), it opens that module with the files the hand-off file lists. "
              "Only one window runs per user: a second start hands its files to the running one.");
    Environment(roff);
    roff.Section("FILES");
    roff.Tagged("$PICTAVO_DATA_DIR/config.ini", "", "the common settings; each module keeps its own "
                                                     "settings in a folder beside it");
    roff.Section("SEE ALSO");
    out << "pictavo-cli(1), pictavo-shell(1)\n";
}

void WriteShellManual(std::ostream& out, const std::string& usage)
{
    Roff roff(out);
    roff.Title("pictavo-shell", CliVersion());
    roff.Section("NAME");
    out << "pictavo-shell \\- the file-manager menus of pictavo\n";
    roff.Section("SYNOPSIS");
    // Usage lines go to the synopsis, the notes under them after it.
    std::string synopsis, notes;
    // The usage text is split on newlines, and a last line without a newline is still taken. A
    // trailing newline does not add an empty line because the loop ends once from passes the end.
    std::size_t from = 0;
    while (from < usage.size()) {
        std::size_t end = usage.find('\n', from);
        if (end == std::string::npos)
            end = usage.size();
        std::string line = usage.substr(from, end - from);
        from = end + 1;
        // Example: "usage: pictavo-shell menu PATH..." loses its prefix and leading spaces and
        // goes to the synopsis. Any line not starting with "pictavo-shell " goes to the notes.
        if (line.rfind("usage:", 0) == 0)
            line.erase(0, 6);
        // A line of spaces only becomes empty here, because find_first_not_of answers npos.
        line.erase(0, line.find_first_not_of(' '));
        std::string& to = line.rfind("pictavo-shell ", 0) == 0 ? synopsis : notes;
        to += line + '\n';
    }
    roff.Verbatim(synopsis);
    if (!notes.empty())
        roff.Para(notes);
    roff.Section("DESCRIPTION");
    roff.Para("pictavo-shell decides which conversions a selection of files gets and starts pictavo(1) "
              "with them. The menus installed for Nautilus, Nemo, Caja, Thunar and Dolphin and the "
              "desktop entry all call it.");
    roff.Tagged("menu", "", "prints the entries for the selection, one a line: type, title and icon "
                            "separated by tabs; nothing when no entry applies. The submenu form first "
                            "prints the parent title on a line of its own.");
    roff.Tagged("launch", "", "runs entry TYPE on the selection, when the rules offer it for that "
                              "selection: writes the hand-off file and starts pictavo.");
    roff.Tagged("open", "", "opens the files in the fitting module (PDFs: pdf2image, pictures: "
                            "compressimage); without paths it starts the program.");
    roff.Tagged("--uris", "", "the operands are file:// URIs; other schemes are left out.");
    roff.Section("EXIT STATUS");
    roff.Tagged("0", "", "done");
    roff.Tagged("1", "", "nothing was started (a message box says why)");
    roff.Tagged("2", "", "usage error");
    roff.Section("SEE ALSO");
    out << "pictavo(1), pictavo-cli(1)\n";
}

} // namespace pictavo::cli
