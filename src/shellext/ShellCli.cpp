/*
 * Turns the argument list into one of three actions and an exit code. RunShellCli picks the
 * subcommand, parse splits the leading options from the operands, and selection turns the operands
 * into local paths. From there, menu prints the entries BuildMenuItems finds, launch checks
 * CommandApplies before calling LaunchProgram, and open picks a module from ClassifySelection. A
 * refused selection is reported through env.message, naming at most five of the files it is about.
 * The result is kCliOk, kCliNotStarted or kCliUsage; only a bad command line gives kCliUsage.
 */
#include "shellext/ShellCli.h"

#include "ui/LocalText.h"
#include "shellext/ShellCommands.h"
#include "shellext/ShellPaths.h"
#include "shellext/ShellRules.h"

#include <charconv>
#include <optional>
#include <ostream>

namespace pictavo {
namespace {

constexpr const char* kUsage =
    "usage: pictavo-shell menu [--form classic|submenu] [--uris] [--] PATH...\n"
    "       pictavo-shell launch [--form classic|submenu] [--uris] TYPE [--] PATH...\n"
    "       pictavo-shell open [--uris] [--] [PATH...]\n"
    "       pictavo-shell --help\n";

// The usage, with the entries' titles in the user's language.
std::string usageText()
{
    // The first entry, type 1, gets a space and each later one a comma, giving "TYPE: 1 <title>, 2
    // <title>, 3 <title>, 4 <title>". This relies on the table starting at type 1.
    std::string text = std::string(kUsage) + "TYPE:";
    for (const ShellCommand& c : kShellCommands)
        text += (c.type == 1 ? " " : ", ") + std::to_string(c.type) + " " + LocalText(std::string(c.title));
    return text + "\n";
}

enum class Form { Classic, Submenu };

// The parsed command line shared by menu, launch and open.
struct Request {
    Form form = Form::Classic;
    bool uris = false;
    std::vector<std::string> operands;
    // Lets launch tell a "--" already consumed here from one that still sits after TYPE among the
    // operands.
    bool dashDash = false; // "--" came before the operands
};

// Options first, then operands; nullopt for an unknown option or a bad value.
std::optional<Request> parse(const std::vector<std::string>& args, bool formAllowed)
{
    Request r;
    // Starts at 1 because args[0] is the subcommand, which RunShellCli has already checked.
    std::size_t i = 1;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Ends the options and is consumed, so everything after it is an operand, even text that
        // starts with '-'.
        if (a == "--") {
            r.dashDash = true;
            ++i;
            break;
        }
        // A lone "-" or any text not starting with '-' is the first operand, and every argument
        // from there on is an operand.
        if (a.size() < 2 || a[0] != '-')
            break;
        if (a == "--uris") {
            r.uris = true;
        } else if (formAllowed && a == "--form" && i + 1 < args.size()) {
            const std::string& v = args[++i];
            if (v != "classic" && v != "submenu")
                return std::nullopt;
            r.form = v == "classic" ? Form::Classic : Form::Submenu;
        } else {
            return std::nullopt;
        }
    }
    // Example: {"launch","--uris","2","--","a"} stops at "2" and gives operands {"2","--","a"}
    // with dashDash false.
    r.operands.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return r;
}

// The selection as local paths; URIs of other places are left out.
std::vector<std::string> selection(const Request& r, std::size_t from)
{
    std::vector<std::string> paths;
    for (std::size_t i = from; i < r.operands.size(); ++i) {
        // Without --uris each operand is taken as a path unchanged. With it, a URI that
        // FileUriToPath rejects is dropped, so the selection can end up shorter than the operands,
        // or empty.
        if (!r.uris) {
            paths.push_back(r.operands[i]);
        } else if (auto p = FileUriToPath(r.operands[i])) {
            paths.push_back(std::move(*p));
        }
    }
    return paths;
}

// Writes the usage to the error stream and returns kCliUsage, which is 2.
int usage(std::ostream& err)
{
    err << usageText();
    return kCliUsage;
}

// The files of a selection that keep an entry from applying, for the message that names them:
// those no entry of `type` takes (those of another kind when `type` is 0), else all of them.
std::vector<std::string> unfitPaths(int type, const std::vector<std::string>& paths)
{
    std::vector<std::string> unfit;
    for (const std::string& p : paths) {
        // Each file is checked on its own: for open, whether its class is not None; otherwise,
        // whether CommandApplies accepts it alone.
        const bool fits = type == 0 ? ClassifySelection({p}).cls != SelectionClass::None : CommandApplies(type, {p});
        if (!fits)
            unfit.push_back(p);
    }
    // When every file passes alone but the selection as a whole is refused, none stands out, so
    // all of them are named.
    return unfit.empty() ? paths : unfit;
}

// "不支持该文件格式" with the files it is about, one a line, the first few of them.
std::string unsupportedMessage(int type, const std::vector<std::string>& paths)
{
    // Example: with 7 unfit files, the first 5 are named, each on a line of its own, followed by a
    // line holding "…".
    constexpr std::size_t kNamed = 5;
    const std::vector<std::string> unfit = unfitPaths(type, paths);
    std::string text = LocalText(kMsgUnsupported);
    for (std::size_t i = 0; i < unfit.size() && i < kNamed; ++i)
        text += "\n" + PrintablePath(unfit[i]);
    if (unfit.size() > kNamed)
        text += "\n…";
    return text;
}

int menu(const Request& r, std::ostream& out)
{
    // No entry means no output at all, not even the parent title, and still kCliOk.
    const std::vector<CMenuEntry> entries = BuildMenuItems(selection(r, 0));
    if (entries.empty())
        return kCliOk;
    // The submenu form puts the parent title on the first line, before the entries.
    if (r.form == Form::Submenu)
        out << kShellDisplayName << '\n';
    for (const CMenuEntry& e : entries)
        out << e.type << '\t' << LocalText(e.title) << '\t' << e.icon << '\n';
    return kCliOk;
}

std::optional<int> commandType(const std::string& text)
{
    int type = 0;
    // The whole text must be digits: "2x" fails the end check, and "+2", " 2" and "" fail to
    // parse. A number such as 7 parses but fails FindShellCommand.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), type);
    if (ec != std::errc() || end != text.data() + text.size() || !FindShellCommand(type))
        return std::nullopt;
    return type;
}

int launch(const Request& r, std::ostream& err, const LaunchEnv& env)
{
    if (r.operands.empty())
        return usage(err);
    // operands[0] is TYPE, because parse stops at the first text that does not start with '-'.
    const std::optional<int> type = commandType(r.operands[0]);
    if (!type)
        return usage(err);
    std::size_t from = 1;
    // Skips the "--" of "launch 2 -- a", which parse left among the operands. After an earlier
    // "--", a second one is taken as a path.
    if (!r.dashDash && from < r.operands.size() && r.operands[from] == "--")
        ++from;
    // TYPE with no path after it is a usage error.
    if (from >= r.operands.size())
        return usage(err);
    const std::vector<std::string> paths = selection(r, from);
    // Static menus (actions, service menus) cannot always tell what the rules would offer.
    if (!CommandApplies(*type, paths)) {
        env.message(unsupportedMessage(*type, paths));
        return kCliNotStarted;
    }
    // The submenu form starts the program through the shell and the classic form starts it
    // directly.
    const LaunchStart how = r.form == Form::Submenu ? LaunchStart::ThroughShell : LaunchStart::Direct;
    return LaunchProgram(*type, paths, how, env) == kLaunchStarted ? kCliOk : kCliNotStarted;
}

int open(const Request& r, const LaunchEnv& env)
{
    // No operands starts the program with no files. Operands that were all dropped by --uris go on
    // to classification instead.
    if (r.operands.empty())
        return StartProgramPlain(env) == kLaunchStarted ? kCliOk : kCliNotStarted;
    const std::vector<std::string> paths = selection(r, 0);
    const SelectionInfo info = ClassifySelection(paths);
    if (info.cls == SelectionClass::None) {
        env.message(unsupportedMessage(0, paths));
        return kCliNotStarted;
    }
    // A PDF selection opens the PDF-to-image module, and every other accepted class opens image
    // compression.
    const int type = info.cls == SelectionClass::Pdf ? kCmdPdf2Image : kCmdCompressImage;
    return LaunchProgram(type, paths, LaunchStart::Direct, env) == kLaunchStarted ? kCliOk : kCliNotStarted;
}

} // namespace

int RunShellCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const LaunchEnv& env)
{
    // An empty argument list gives an empty command, which is none of the known ones, so it ends
    // in usage.
    const std::string command = args.empty() ? std::string() : args[0];
    if (command == "-h" || command == "--help") {
        out << usageText();
        return kCliOk;
    }
    if (command != "menu" && command != "launch" && command != "open")
        return usage(err);
    // Only menu and launch accept --form, so for open it is an unknown option.
    const std::optional<Request> r = parse(args, command != "open");
    if (!r)
        return usage(err);
    if (command == "menu")
        return menu(*r, out);
    if (command == "launch")
        return launch(*r, err, env);
    return open(*r, env);
}

} // namespace pictavo
