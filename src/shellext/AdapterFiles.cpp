/*
 * Builds the text of the file-manager integration files: one desktop entry, two Python extensions
 * filled in from one template, a Nemo action and a Caja action for each shell command, and three
 * Dolphin service menus. Each result is an AdapterFile holding a relative path, the content and a
 * flag that is true only for the Dolphin menus. Every Exec line writes the helper path without
 * quotes, so GenerateAdapterFiles checks that path with IsPlainHelperPath first and returns
 * nothing if the check fails. Extension lists come from ordered sets, so the same input always
 * gives the same text.
 */
#include "shellext/AdapterFiles.h"

#include "ui/LocalText.h"
#include "shellext/ShellCommands.h"
#include "shellext/ShellMimeTypes.h"
#include "shellext/ShellPaths.h"
#include "shellext/ShellRules.h"

#include <sstream>

namespace pictavo {
namespace {

// The desktop entry's texts.
constexpr const char* kTextGenericName = "PDF与图片批量转换";
constexpr const char* kTextComment = "PDF转图片、图片转PDF、PDF压缩、图片压缩";
constexpr const char* kTextKeywords = "PDF;图片;转换;压缩;";

const std::set<std::string, std::less<>>& extensionsFor(int type)
{
    // Both PDF commands (compress and PDF to image) match PDF extensions, and compress-image
    // matches pictures. Every other type falls through to the image-to-PDF list.
    if (type == kCmdCompressPdf || type == kCmdPdf2Image)
        return PdfExtensions();
    return type == kCmdCompressImage ? PictureExtensions() : Image2PdfExtensions();
}

// For example, {"jpg","png"} with prefix ".", separator ';' and trailing true gives ".jpg;.png;".
// With trailing false it gives ".jpg;.png". An empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, const std::string& prefix, char sep, bool trailing)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += prefix + items[i];
        if (trailing || i + 1 < items.size())
            out += sep;
    }
    return out;
}

std::vector<std::string> sortedExtensions(int type)
{
    // The std::set is already ordered, and the vector keeps that order.
    const auto& exts = extensionsFor(type);
    return {exts.begin(), exts.end()};
}

// "Name=" in English and "Name[zh]=" in Chinese: the file managers pick by the locale, as the
// window and pictavo-shell's own titles do.
std::string names(const char* key, const std::string& chinese)
{
    return std::string(key) + "=" + EnglishText(chinese) + "\n" + key + "[zh]=" + chinese + "\n";
}

std::string titleNames(const ShellCommand& c)
{
    return names("Name", std::string(c.title));
}

std::string fileStem(const ShellCommand& c)
{
    // Gives "pictavo-<type>-<moduleKey>", one name per command, so that the Nemo and Caja files of
    // different commands do not collide.
    return "pictavo-" + std::to_string(c.type) + "-" + std::string(c.moduleKey);
}

std::string launchCommand(const std::string& helper, int type, const char* form, const char* field)
{
    // For example, helper "/h", type 2, form "classic" and field "%U" give "/h launch --form
    // classic --uris 2 -- %U". With "%F" the "--uris" flag is left out and only a space separates
    // the form from the type.
    return helper + " launch --form " + form + (std::string(field) == "%U" ? " --uris " : " ") +
           std::to_string(type) + " -- " + field;
}

// Nemo: every selected name must end in one of the extensions (case-insensitive). Folders
// named like files still match; the launch check refuses them.
AdapterFile nemoAction(const ShellCommand& c, const std::string& helper)
{
    std::ostringstream s;
    s << "[Nemo Action]\n"
      << titleNames(c)
      << "Comment=" << kShellDisplayName << "\n"
      << "Exec=" << launchCommand(helper, c.type, "classic", "%U") << "\n"
      << "Icon-Name=" << kShellIconName << "\n"
      << "Selection=notnone\n"
      << "Extensions=" << joined(sortedExtensions(c.type), ".", ';', true) << "\n"
      << "Quote=double\n";
    return {"nemo/actions/" + fileStem(c) + ".nemo_action", s.str(), false};
}

// Caja (file-manager actions): regular files whose names match, compared in lower case.
AdapterFile cajaAction(const ShellCommand& c, const std::string& helper)
{
    std::ostringstream s;
    s << "[Desktop Entry]\n"
      << "Type=Action\n"
      << titleNames(c)
      << "Tooltip=" << kShellDisplayName << "\n"
      << "Icon=" << kShellIconName << "\n"
      << "Profiles=main;\n"
      << "\n[X-Action-Profile main]\n"
      << titleNames(c)
      << "Exec=" << launchCommand(helper, c.type, "classic", "%U") << "\n"
      << "Basenames=" << joined(sortedExtensions(c.type), "*.", ';', true) << "\n"
      << "Matchcase=false\n"
      << "MimeTypes=allfiles;\n"
      << "Schemes=file;\n"
      << "SelectionCount=>0\n";
    return {"file-manager/actions/" + fileStem(c) + ".desktop", s.str(), false};
}

// Dolphin: one parent "Korvane" (service menus with the same submenu name are merged); files
// are matched by MIME type, subtypes of the listed types excluded where known.
AdapterFile dolphinMenu(const std::string& stem, const std::vector<int>& types, const std::string& helper)
{
    // The MIME filter is taken from the first type only, so all types grouped into one menu must
    // accept the same kinds of file, as the two PDF commands do.
    const MimeFilter filter = MimeFilterForCommand(types.front());
    std::vector<std::string> actions;
    // These action ids must match the "[Desktop Action pictavo-<type>]" section names written
    // below.
    for (int t : types)
        actions.push_back("pictavo-" + std::to_string(t));
    std::ostringstream s;
    s << "[Desktop Entry]\n"
      << "Type=Service\n"
      << "Name=" << kShellDisplayName << "\n"
      << "MimeType=" << joined(filter.include, "", ';', true) << "\n";
    // The line is written only when there are exclusions, and it is joined with commas and no
    // trailing separator.
    if (!filter.exclude.empty())
        s << "ExcludeServiceTypes=" << joined(filter.exclude, "", ',', false) << "\n";
    s << "X-KDE-Submenu=" << kShellDisplayName << "\n"
      << "X-KDE-Protocols=file\n"
      << "Icon=" << kShellIconName << "\n"
      << "Actions=" << joined(actions, "", ';', true) << "\n";
    for (int t : types) {
        // The result is used without a check, so every type passed to dolphinMenu must be a known
        // shell command.
        const ShellCommand* c = FindShellCommand(t);
        s << "\n[Desktop Action pictavo-" << t << "]\n"
          << titleNames(*c)
          << "Icon=" << kShellIconName << "\n"
          << "Exec=" << launchCommand(helper, t, "submenu", "%F") << "\n";
    }
    return {"kio/servicemenus/" + stem + ".desktop", s.str(), true};
}

AdapterFile desktopEntry(const std::string& helper)
{
    std::ostringstream s;
    s << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Version=1.4\n"
      << "Name=" << kShellDisplayName << "\n"
      << names("GenericName", kTextGenericName) << names("Comment", kTextComment)
      << names("Keywords", kTextKeywords)
      << "Exec=" << helper << " open %F\n"
      << "Icon=" << kShellIconName << "\n"
      << "Terminal=false\n"
      << "Categories=Graphics;\n"
      << "MimeType=" << joined(DesktopEntryMimeTypes(), "", ';', true) << "\n";
    return {"applications/pictavo.desktop", s.str(), false};
}

std::string replaced(std::string text, const std::string& key, const std::string& value)
{
    // The search resumes after the inserted value, so a value that contains the key is not scanned
    // again. For example, replacing "@A@" with "x@A@" runs once per original key instead of
    // looping.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

AdapterFile pythonAdapter(const std::string& folder, const std::string& module, const std::string& versions,
                          const std::string& tipKey, const std::string& helper, const std::string& tmpl)
{
    // The placeholders are filled in one after another on the growing text.
    std::string text = replaced(tmpl, "@HELPER@", helper);
    text = replaced(text, "@GI_MODULE@", module);
    text = replaced(text, "@GI_VERSIONS@", versions);
    text = replaced(text, "@TIP_KEY@", tipKey);
    return {folder + "/pictavo_menu.py", text, false};
}

} // namespace

// Accepts only absolute paths made of ASCII letters, digits, '/', '.', '_', '+' and '-', or bytes
// of valid UTF-8, so that the path can be written into the Exec lines without quoting.
bool IsPlainHelperPath(const std::string& helperPath)
{
    if (helperPath.empty() || helperPath[0] != '/' || !IsValidUtf8(helperPath))
        return false;
    for (char ch : helperPath) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes of 0x80 and above pass here because IsValidUtf8 has already checked that they form
        // whole UTF-8 sequences.
        const bool ok = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '/' || c == '.' || c == '_' || c == '+' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<std::vector<AdapterFile>> GenerateAdapterFiles(const std::string& helper, const std::string& pythonTemplate)
{
    // A rejected path yields no files at all rather than a partial list.
    if (!IsPlainHelperPath(helper))
        return std::nullopt;
    std::vector<AdapterFile> files;
    files.push_back(desktopEntry(helper));
    files.push_back(pythonAdapter("nautilus-python/extensions", "Nautilus", "('4.0', '3.0')", "tip", helper, pythonTemplate));
    files.push_back(pythonAdapter("thunarx-python/extensions", "Thunarx", "('3.0',)", "tooltip", helper, pythonTemplate));
    // Each command in kShellCommands adds exactly two files: a Nemo action and a Caja action.
    for (const ShellCommand& c : kShellCommands) {
        files.push_back(nemoAction(c, helper));
        files.push_back(cajaAction(c, helper));
    }
    // The two PDF commands share one Dolphin menu, and each picture command gets a menu of its
    // own.
    files.push_back(dolphinMenu("pictavo-pdf", {kCmdCompressPdf, kCmdPdf2Image}, helper));
    files.push_back(dolphinMenu("pictavo-picture", {kCmdCompressImage}, helper));
    files.push_back(dolphinMenu("pictavo-image2pdf", {kCmdImage2Pdf}, helper));
    return files;
}

} // namespace pictavo
