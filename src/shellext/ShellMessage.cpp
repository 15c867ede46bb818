#include "shellext/ShellMessage.h"

#include "shellext/ShellCommands.h"
#include "shellext/ShellSpawn.h"

#include <cstdio>
#include <cstdlib>

namespace pictavo {
namespace {

bool hasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v && *v)
            return true;
    }
    return false;
}

bool showInBox(const std::string& text)
{
    const std::string caption(kShellDisplayName);
    if (std::string zenity = FindInPath("zenity"); !zenity.empty())
        return RunAndWait({zenity, "--info", "--no-markup", "--title=" + caption, "--text=" + text}) >= 0;
    if (std::string kdialog = FindInPath("kdialog"); !kdialog.empty())
        return RunAndWait({kdialog, "--title", caption, "--msgbox", text}) >= 0;
    // xmessage reads the text from standard input, so nothing in it is taken for an option.
    if (std::string xmessage = FindInPath("xmessage"); !xmessage.empty())
        return RunAndWait({xmessage, "-title", caption, "-center", "-buttons", "OK:0", "-file", "-"}, text + "\n") >= 0;
    return false;
}

} // namespace

void ShowShellMessage(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", std::string(kShellDisplayName).c_str(), text.c_str());
    std::fflush(stderr);
    if (hasDisplay())
        showInBox(text);
}

} // namespace pictavo
