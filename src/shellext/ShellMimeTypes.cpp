/*
 * Builds MIME filters from the rules' extension sets. typesOf maps extensions to types through the
 * ExtensionMimeTypes table, without duplicates and in table order. withExclusions then excludes
 * every known subtype whose parent type is included but which is not itself included, because
 * matching by type would otherwise take those files in. MimeFilterForCommand picks the extension
 * set for each command, and DesktopEntryMimeTypes joins the PDF types with the picture types that
 * start with "image/".
 */
#include "shellext/ShellMimeTypes.h"

#include "shellext/ShellCommands.h"
#include "shellext/ShellRules.h"

#include <algorithm>

namespace pictavo {
namespace {

// A linear search keeps the first-seen order and drops repeats.
void addOnce(std::vector<std::string>& v, std::string_view s)
{
    if (std::find(v.begin(), v.end(), s) == v.end())
        v.emplace_back(s);
}

// Types of the extensions in `exts`, in the order of ExtensionMimeTypes().
std::vector<std::string> typesOf(const std::set<std::string, std::less<>>& exts)
{
    // Example: {"jpg","jpeg","png"} gives {"image/jpeg","image/png"}, since jpg and jpeg share a
    // type. An extension missing from the table contributes nothing.
    std::vector<std::string> out;
    for (const ExtensionMime& em : ExtensionMimeTypes())
        if (exts.count(em.ext))
            addOnce(out, em.mime);
    return out;
}

MimeFilter withExclusions(std::vector<std::string> include)
{
    // In KnownSubtypes, ext holds the parent type and mime the subtype.
    MimeFilter f{std::move(include), {}};
    for (const ExtensionMime& sub : KnownSubtypes()) {
        const bool parentIn = std::find(f.include.begin(), f.include.end(), sub.ext) != f.include.end();
        const bool subIn = std::find(f.include.begin(), f.include.end(), sub.mime) != f.include.end();
        // Example: with "image/tiff" included and "image/x-sony-arw" not, the latter goes to
        // exclude. Had arw been in the extension set, its type would be included and stay allowed.
        if (parentIn && !subIn)
            addOnce(f.exclude, sub.mime);
    }
    return f;
}

} // namespace

const std::vector<ExtensionMime>& ExtensionMimeTypes()
{
    static const std::vector<ExtensionMime> table{
        {"pdf", "application/pdf"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"bmp", "image/bmp"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"gif", "image/gif"},
        {"arw", "image/x-sony-arw"},
        {"crw", "image/x-canon-crw"},
        {"cr2", "image/x-canon-cr2"},
        {"cur", "image/x-win-bitmap"},
        {"dds", "image/x-dds"},
        {"dib", "image/bmp"},
        {"dng", "image/x-adobe-dng"},
        {"exr", "image/x-exr"},
        {"emf", "image/emf"},
        {"fits", "application/fits"},
        {"heic", "image/heif"},
        {"ico", "image/vnd.microsoft.icon"},
        {"jng", "image/x-jng"},
        {"jp2", "image/jp2"},
        {"j2c", "image/x-jp2-codestream"},
        {"j2k", "image/x-jp2-codestream"},
        {"mng", "video/x-mng"},
        {"mpc", "audio/x-musepack"},
        {"mrw", "image/x-minolta-mrw"},
        {"orf", "image/x-olympus-orf"},
        {"pbm", "image/x-portable-bitmap"},
        {"pcd", "image/x-photo-cd"},
        {"pcx", "image/vnd.zbrush.pcx"},
        {"pef", "image/x-pentax-pef"},
        {"pfa", "application/x-font-type1"},
        {"pfb", "application/x-font-type1"},
        {"pgm", "image/x-portable-graymap"},
        {"pict", "image/x-pict"},
        {"pnm", "image/x-portable-anymap"},
        {"ppm", "image/x-portable-pixmap"},
        {"psd", "image/vnd.adobe.photoshop"},
        {"sgi", "image/x-sgi"},
        {"sun", "image/x-sun-raster"},
        {"svg", "image/svg+xml"},
        {"tga", "image/x-tga"},
        {"wbmp", "image/vnd.wap.wbmp"},
        {"webp", "image/webp"},
        {"wmf", "image/wmf"},
        {"wpg", "application/x-wpg"},
        {"xbm", "image/x-xbitmap"},
        {"xcf", "image/x-xcf"},
        {"xpm", "image/x-xpixmap"},
    };
    return table;
}

const std::vector<ExtensionMime>& KnownSubtypes()
{
    static const std::vector<ExtensionMime> table{
        {"application/pdf", "application/x-wwf"},
        {"image/jpeg", "video/x-mjpeg"},
        {"image/tiff", "image/x-adobe-dng"},
        {"image/tiff", "image/x-canon-cr2"},
        {"image/tiff", "image/x-kodak-dcr"},
        {"image/tiff", "image/x-kodak-k25"},
        {"image/tiff", "image/x-kodak-kdc"},
        {"image/tiff", "image/x-nikon-nef"},
        {"image/tiff", "image/x-nikon-nrw"},
        {"image/tiff", "image/x-pentax-pef"},
        {"image/tiff", "image/x-sony-arw"},
        {"image/tiff", "image/x-sony-sr2"},
        {"image/tiff", "image/x-sony-srf"},
        {"image/tiff", "image/x-tiff-multipage"},
    };
    return table;
}

MimeFilter MimeFilterForCommand(int type)
{
    switch (type) {
    // Both PDF commands take the same files, so they share one filter.
    case kCmdCompressPdf:
    case kCmdPdf2Image:
        return withExclusions(typesOf(PdfExtensions()));
    case kCmdCompressImage:
        return withExclusions(typesOf(PictureExtensions()));
    case kCmdImage2Pdf:
        return withExclusions(typesOf(Image2PdfExtensions()));
    // Any other type gives an empty include and an empty exclude.
    default:
        return {};
    }
}

std::vector<std::string> DesktopEntryMimeTypes()
{
    // PDF types come first, then the picture types in table order.
    std::vector<std::string> out = typesOf(PdfExtensions());
    for (const std::string& t : typesOf(PictureExtensions()))
        if (t.rfind("image/", 0) == 0)
            addOnce(out, t);
    return out;
}

} // namespace pictavo
