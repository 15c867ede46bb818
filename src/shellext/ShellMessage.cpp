/*
 * Always writes the text to stderr first. Then, only when a DISPLAY or WAYLAND_DISPLAY variable is
 * set, it tries dialog tools in turn: kdialog before zenity on KDE, zenity first elsewhere, and
 * the helper folder's own message program last. A try counts as shown when the tool was found and
 * RunAndWait returned a non-negative value.
 */
#include "shellext/ShellMessage.h"

#include "shellext/ShellCommands.h"
#include "shellext/ShellSpawn.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace pictavo {
namespace {

// A variable that is set but empty counts as no display.
bool hasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v && *v)
            return true;
    }
    return false;
}

bool onPlasma()
{
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    // A substring test, so "KDE" anywhere in the value matches.
    return desktop && std::string_view(desktop).find("KDE") != std::string_view::npos;
}

bool withZenity(const std::string& text, const std::string& caption)
{
    const std::string zenity = FindInPath("zenity");
    // A set width lets long paths wrap instead of stretching the box across the screen.
    return !zenity.empty() &&
           RunAndWait({zenity, "--info", "--no-markup", "--width=460", "--title=" + caption, "--text=" + text}) >= 0;
}

bool withKdialog(const std::string& text, const std::string& caption)
{
    const std::string kdialog = FindInPath("kdialog");
    return !kdialog.empty() && RunAndWait({kdialog, "--title", caption, "--msgbox", text}) >= 0;
}

// Ours reads the text from standard input, so nothing in it is taken for an option.
bool withOwnBox(const std::string& text, const std::filesystem::path& helperFolder)
{
    if (helperFolder.empty())
        return false;
    // Returns false, and shows nothing, when the program is not found or cannot be run.
    const std::string box = (helperFolder / kMessageProgramName).string();
    return !FindInPath(box).empty() && RunAndWait({box}, text) >= 0;
}

} // namespace

void ShowShellMessage(const std::string& text, const std::filesystem::path& helperFolder)
{
    const std::string caption(kShellDisplayName);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    // Flushes so the text reaches stderr before the wait on a box begins.
    std::fflush(stderr);
    if (!hasDisplay())
        return;
    const bool shown = onPlasma() ? withKdialog(text, caption) || withZenity(text, caption)
                                  : withZenity(text, caption) || withKdialog(text, caption);
    if (!shown)
        withOwnBox(text, helperFolder);
}

} // namespace pictavo
