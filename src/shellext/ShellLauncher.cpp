/*
 * Finds the window program next to the helper, writes the selection to a hand-off file, and spawns
 * the program detached with the command's module key and the hand-off file's name. The program is
 * located before anything is written, so a missing program leaves no file behind. Every failure
 * returns kLaunchInvalidArg. All of them show a message through env.message except an unwritable
 * hand-off file, which is only reported on stderr.
 */
#include "shellext/ShellLauncher.h"

#include "app/HandOff.h"
#include "ui/LocalText.h"
#include "shellext/ShellCommands.h"
#include "shellext/ShellMessage.h"
#include "shellext/ShellPaths.h"
#include "shellext/ShellSpawn.h"

#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace pictavo {
namespace {

// Fixed script: the program and its arguments arrive as positional parameters, never as text.
constexpr const char* kShellScript = "\"$0\" \"$@\" </dev/null &";

// Gives stderr the technical detail, such as a system error, that the message box leaves out.
void debug(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", std::string(kShellDisplayName).c_str(), text.c_str());
}

// The program, or empty after showing why it cannot be used.
fs::path locateProgram(const LaunchEnv& env)
{
    // Without a helper folder there is nowhere to look, so the folder message is shown instead of
    // the incomplete-program one.
    if (env.helperFolder.empty()) {
        env.message(LocalText(kMsgNoFolder));
        return {};
    }
    fs::path program = FindProgram(env.helperFolder);
    if (program.empty())
        env.message(LocalText(kMsgIncomplete));
    return program;
}

// Example: for {key, name}, Direct runs {program, key, name}. ThroughShell runs
// {"/bin/sh","-c",script, program, key, name}, where sh takes the program as $0 and key and name
// as "$@".
bool start(const fs::path& program, std::vector<std::string> args, LaunchStart how)
{
    args.insert(args.begin(), program.string());
    if (how == LaunchStart::ThroughShell)
        args.insert(args.begin(), {"/bin/sh", "-c", kShellScript});
    return SpawnDetached(args);
}

} // namespace

// The lambda copies the folder, so the message callback stays usable after this function returns.
LaunchEnv DefaultLaunchEnv()
{
    const std::filesystem::path folder = HelperFolder();
    return {folder, [folder](const std::string& text) { ShowShellMessage(text, folder); }};
}

int LaunchProgram(int type, const std::vector<std::string>& paths, LaunchStart how, const LaunchEnv& env)
{
    const ShellCommand* command = FindShellCommand(type);
    if (!command)
        return kLaunchInvalidArg;
    const fs::path program = locateProgram(env);
    if (program.empty())
        return kLaunchInvalidArg;

    // The program runs in a folder of its own: a path relative to the caller's would miss.
    std::vector<std::string> absolute;
    absolute.reserve(paths.size());
    for (const std::string& path : paths)
        absolute.push_back(AbsolutePath(path));
    // The file receives the absolute paths. Its name, not its path, is what gets passed to the
    // program.
    const HandOffWriteResult written = WriteHandOffFile(absolute);
    switch (written.status) {
    case HandOffWriteStatus::Ok:
        break;
    case HandOffWriteStatus::BadPath:
        // Names the path that could not be encoded, so the user can see which file caused the
        // refusal.
        env.message(LocalText(kReasonPathEncoding) + "\n" + PrintablePath(written.refusedPath));
        return kLaunchInvalidArg;
    case HandOffWriteStatus::FolderFailed:
        debug(written.error);
        env.message(LocalText(kMsgIncomplete));
        return kLaunchInvalidArg;
    // This case writes only to stderr and shows no box.
    case HandOffWriteStatus::FileFailed:
        debug(written.error);
        return kLaunchInvalidArg;
    }

    if (!start(program, {std::string(command->moduleKey), written.name}, how)) {
        // Reports errno as it stands after the failed spawn.
        debug(program.string() + ": " + std::strerror(errno));
        DeleteHandOffFile(written.name); // nobody will read it
        env.message(LocalText(kMsgIncomplete));
        return kLaunchInvalidArg;
    }
    return kLaunchStarted;
}

int StartProgramPlain(const LaunchEnv& env)
{
    const fs::path program = locateProgram(env);
    if (program.empty())
        return kLaunchInvalidArg;
    // Starts the program with no arguments and directly; no hand-off file is involved.
    if (!start(program, {}, LaunchStart::Direct)) {
        debug(program.string() + ": " + std::strerror(errno));
        env.message(LocalText(kMsgIncomplete));
        return kLaunchInvalidArg;
    }
    return kLaunchStarted;
}

} // namespace pictavo
