/*
 * Decides which menu entries a file selection gets, from the extensions of its paths plus a check
 * for folders. ClassifySelection reduces the selection to PDF-only or picture-only. BuildMenuItems
 * turns that class into entries taken from the shell command table. CommandApplies reuses
 * BuildMenuItems, so a command is accepted exactly when it would have been offered. The extension
 * sets are built once on first use and then shared.
 */
#include "shellext/ShellRules.h"

#include "shellext/ShellCommands.h"

#include <filesystem>

namespace pictavo {
namespace {

using ExtSet = std::set<std::string, std::less<>>;

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isFolder(std::string_view path)
{
    std::error_code ec;
    // An error such as a missing path reports false, so a path that does not exist is judged by
    // its name alone.
    return std::filesystem::is_directory(std::filesystem::path(path), ec);
}

void addEntry(std::vector<CMenuEntry>& out, int type)
{
    // The command's entry is used without a null check, so every type passed here must be in the
    // command table.
    const ShellCommand* c = FindShellCommand(type);
    out.push_back({std::string(c->title), c->type, std::string(kShellIconName)});
}

} // namespace

const ExtSet& PdfExtensions()
{
    static const ExtSet s{"pdf"};
    return s;
}

const ExtSet& PictureExtensions()
{
    static const ExtSet s{
        "aai",  "art",  "arw",   "avs",   "bpg",   "bmp",   "brf",   "cals", "cin",  "crw",  "cr2",
        "cur",  "dcx",  "dds",   "dib",   "dng",   "dpx",   "exr",   "emf",  "fax",  "fits", "flif",
        "gif",  "hdr",  "hrz",   "heic",  "ico",   "jpg",   "jpeg",  "jng",  "jp2",  "j2c",  "j2k",
        "mat",  "miff", "mng",   "mpc",   "mrw",   "mtv",   "orf",   "otb",  "pam",  "pbm",  "pcd",
        "pcds", "pcx",  "pef",   "pes",   "pfa",   "pfb",   "pgm",   "pict", "pix",  "png",  "png8",
        "png24", "png32", "png48", "png64", "pnm", "ppm",   "psb",   "psd",  "ptif", "pwp",  "rla",
        "sct",  "sgi",  "sun",   "svg",   "tga",   "tif",   "tiff",  "tim",  "vicar", "viff", "wbmp",
        "webp", "wmf",  "wpg",   "xbm",   "xcf",   "xpm"};
    return s;
}

const ExtSet& Image2PdfExtensions()
{
    static const ExtSet s{"jpg", "jpeg", "png", "bmp", "tif", "tiff", "gif"};
    return s;
}

std::string ExtensionOf(std::string_view path)
{
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    // A trailing '/' leaves name empty with no dot, and an existing folder has no extension even
    // when named like "x.pdf". Example: "/a/B.JPG" gives "jpg", "/a/.png" gives "png".
    if (dot == std::string_view::npos || isFolder(path))
        return {};
    std::string ext(name.substr(dot + 1));
    for (char& c : ext)
        c = asciiLower(c);
    return ext;
}

SelectionInfo ClassifySelection(const std::vector<std::string>& paths)
{
    bool pdfSeen = false, pictureSeen = false, allImage2Pdf = true;
    for (const std::string& path : paths) {
        const std::string ext = ExtensionOf(path);
        if (PdfExtensions().count(ext)) {
            // The first mix of PDFs and pictures ends the scan with no class.
            if (pictureSeen)
                return {};
            pdfSeen = true;
        } else if (PictureExtensions().count(ext)) {
            if (pdfSeen)
                return {};
            pictureSeen = true;
            // One picture outside the image-to-PDF list clears the flag for the whole selection; a
            // png plus a webp gives Picture without image-to-PDF.
            allImage2Pdf = allImage2Pdf && Image2PdfExtensions().count(ext);
        } else {
            // Anything outside both sets, including an empty extension, leaves the whole selection
            // unclassified.
            return {};
        }
    }
    if (pdfSeen)
        return {SelectionClass::Pdf, false};
    if (pictureSeen)
        return {SelectionClass::Picture, allImage2Pdf};
    // Reached only for an empty selection, which gets no entries.
    return {};
}

std::vector<CMenuEntry> BuildMenuItems(const std::vector<std::string>& paths)
{
    std::vector<CMenuEntry> out;
    const SelectionInfo info = ClassifySelection(paths);
    // The order of the addEntry calls is the menu order.
    if (info.cls == SelectionClass::Pdf) {
        addEntry(out, kCmdCompressPdf);
        addEntry(out, kCmdPdf2Image);
    } else if (info.cls == SelectionClass::Picture) {
        addEntry(out, kCmdCompressImage);
        if (info.allImage2Pdf)
            addEntry(out, kCmdImage2Pdf);
    }
    return out;
}

bool CommandApplies(int type, const std::vector<std::string>& paths)
{
    // Rebuilds the menu, folder checks included, on every call.
    for (const CMenuEntry& e : BuildMenuItems(paths))
        if (e.type == type)
            return true;
    return false;
}

} // namespace pictavo
