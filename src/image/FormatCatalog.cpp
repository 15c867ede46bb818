/*
 * Keeps one fixed table of picture formats and derives from it the catalogue rows, the readable
 * and writable subsets, the extension sets and the file-dialog filters. The singleton turns the
 * table into CiFormatInfo rows on the first GetFormats call. FindById and the subset getters all
 * go through GetFormats, so any of them may be the first call. The free functions map the panel's
 * output choices to format names and extensions, and build filter patterns from a
 * readable-extension set such as the one BuildReadableExtensionSet returns. The image-to-PDF types
 * and filters are separate static lists, each built on first use.
 */
#include "image/FormatCatalog.h"

#include <algorithm>
#include <mutex>

namespace pictavo {
namespace {

// Table entry; its two flags become the 0/1 readable and writable fields of CiFormatInfo.
struct Row {
    int id;
    const char* ext;
    bool readable;
    bool writable;
};

// Ids 4, 12, 19, 27, 31, 38, 45, 49 and 54 are unused.
constexpr Row kRows[] = {
    {0, "aai", true, true},    {1, "art", true, true},     {2, "arw", true, false},
    {3, "avs", true, false},   {5, "bpg", true, false},    {6, "bmp", true, true},
    {7, "brf", false, true},   {8, "cals", true, false},   {9, "cin", true, true},
    {10, "crw", true, false},  {11, "cr2", true, false},   {13, "cur", true, false},
    {14, "dcx", true, true},   {15, "dds", true, true},    {16, "dib", true, true},
    {17, "dng", true, false},  {18, "dpx", true, true},    {20, "exr", true, true},
    {21, "emf", true, false},  {22, "fax", true, true},    {23, "fits", true, true},
    {24, "flif", true, true},  {25, "gif", true, true},    {26, "hdr", true, true},
    {28, "hrz", true, true},   {29, "heic", true, false},  {30, "ico", true, false},
    {32, "jpg", true, true},   {33, "jpeg", true, true},   {34, "jng", true, true},
    {35, "jp2", true, true},   {36, "j2c", true, true},    {37, "j2k", true, true},
    {39, "mat", true, true},   {40, "miff", true, true},   {41, "mng", true, true},
    {42, "mpc", true, true},   {43, "mrw", true, false},   {44, "mtv", true, true},
    {46, "orf", true, false},  {47, "otb", true, true},    {48, "pam", true, true},
    {50, "pbm", true, true},   {51, "pcd", true, true},    {52, "pcds", true, true},
    {53, "pcx", true, true},   {55, "pef", true, false},   {56, "pes", true, false},
    {57, "pfa", true, false},  {58, "pfb", true, false},   {59, "pgm", true, true},
    {60, "pict", true, true},  {61, "pix", true, false},   {62, "png", true, true},
    {63, "png8", true, true},  {64, "png24", true, true},  {65, "png32", true, true},
    {66, "png48", true, true}, {67, "png64", true, true},  {68, "pnm", true, true},
    {69, "ppm", true, true},   {70, "psb", true, true},    {71, "psd", true, true},
    {72, "ptif", true, true},  {73, "pwp", true, false},   {74, "rla", true, false},
    {75, "sct", true, false},  {76, "sgi", true, true},    {77, "sun", true, true},
    {78, "svg", true, false},  {79, "tga", true, true},    {80, "tif", true, true},
    {81, "tiff", true, true},  {82, "tim", true, false},   {83, "vicar", true, true},
    {84, "viff", true, true},  {85, "wbmp", true, true},   {86, "webp", true, true},
    {87, "wmf", true, false},  {88, "wpg", true, false},   {89, "xbm", true, true},
    {90, "xcf", true, false},  {91, "xpm", true, true},
};

// Case mapping covers ASCII only; bytes outside A..Z, including those of multibyte UTF-8, pass
// through unchanged.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return text;
}

// Guards the one-time fill of the singleton's row list, so concurrent first calls fill it exactly
// once.
std::once_flag g_fillOnce;

} // namespace

CiFormatCatalog& CiFormatCatalog::Instance() {
    // Because the object is never deleted, references handed out stay usable even while static
    // objects are destroyed at exit.
    static CiFormatCatalog* instance = new CiFormatCatalog();  // lives until exit, never destroyed
    return *instance;
}

CiFormatCatalog::CiFormatCatalog()
    : modeNames_{{0, "快速压缩"}, {1, "按比例压缩"}, {2, "指定像素(报考专用)"}, {3, "指定大小(报考专用)"}},
      strengthNames_{{0, "普通压缩"}, {1, "极限压缩"}, {2, "保证画质"}} {}

const std::vector<CiFormatInfo>& CiFormatCatalog::GetFormats() {
    std::call_once(g_fillOnce, [this] {
        // Rows keep table order, which is ascending id with gaps. Each name is the upper-cased
        // extension, so "png24" gives "PNG24".
        for (const Row& row : kRows)
            formats_.push_back({row.id, row.ext, Upper(row.ext), row.readable ? 1 : 0, row.writable ? 1 : 0});
    });
    return formats_;
}

CiFormatInfo CiFormatCatalog::FindById(int id) {
    // This is a linear scan. An id that is a gap in the table, such as 4, gets the default row.
    for (const CiFormatInfo& info : GetFormats())
        if (info.id == id)
            return info;
    return CiFormatInfo{};
}

std::vector<CiFormatInfo> CiFormatCatalog::GetReadableFormats() {
    std::vector<CiFormatInfo> rows;
    for (const CiFormatInfo& info : GetFormats())
        if (info.readable == 1)
            rows.push_back(info);
    return rows;
}

std::vector<CiFormatInfo> CiFormatCatalog::GetWritableFormats() {
    std::vector<CiFormatInfo> rows;
    for (const CiFormatInfo& info : GetFormats())
        if (info.writable == 1)
            rows.push_back(info);
    return rows;
}

std::set<std::string> CiFormatCatalog::BuildReadableExtensionSet() {
    std::set<std::string> set;
    // Lower-casing leaves the already lower-case table extensions as they are; the set drops
    // duplicates and sorts them.
    for (const CiFormatInfo& info : GetReadableFormats())
        set.insert(Lower(info.ext));
    return set;
}

bool IsSupportedImage(const std::set<std::string>& readableExtensions, const std::string& path) {
    // The last '.' anywhere in the path is used, so "a.b/photo" yields "b/photo", which matches no
    // table extension. "Photo.JPG" gives "jpg" and matches.
    const auto dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : Lower(path.substr(dot + 1));
    return readableExtensions.count(ext) != 0;
}

std::string OutputFormatNameForRadio(int data) {
    switch (data) {
    case 0: return kKeepFormatName;
    case 2: return "png";
    case 3: return "bmp";
    default: return "jpg";
    }
}

std::string OutputExtensionFor(const std::string& formatName) {
    const std::string upper = Upper(formatName);
    // Any name containing PNG in any case gives "png", so "png24" writes ".png". Other names are
    // lower-cased: "TIFF" gives "tiff" and "keepfmt" gives itself.
    return upper.find("PNG") != std::string::npos ? "png" : Lower(formatName);
}

CiFormatInfo KeepFormatFor(const std::string& sourceExt) {
    const std::string ext = Lower(sourceExt);
    // Only bmp and png keep their own format; "jpeg", "gif" and every other extension map to the
    // JPG row.
    const int id = ext == "bmp" ? kFormatIdBmp : ext == "png" ? kFormatIdPng : kFormatIdJpg;
    return CiFormatCatalog::Instance().FindById(id);
}

std::string BuildAllImagesPattern(const std::set<std::string>& readableExtensions) {
    std::string pattern;
    // Set order decides the pattern order: {"bmp", "jpg"} gives "*.bmp;*.jpg;".
    for (const std::string& ext : readableExtensions)
        pattern += "*." + ext + ";";
    return Lower(pattern);
}

std::vector<CiFileFilter> ImageAddFilesFilters(const std::set<std::string>& readableExtensions) {
    return {{"All Support", BuildAllImagesPattern(readableExtensions)},
            {"JPG", "*.jpg;*.jpeg"},
            {"PNG", "*.png;*.png8;*.png24;*.png32;*.png48;*.png64"}};
}

const std::vector<CiPdfPictureType>& ImageToPdfPictureTypes() {
    // Function-local static built once. Only entries whose input flag is 1 are listed by
    // ImageToPdfFilters.
    static const std::vector<CiPdfPictureType> types = {
        {"*.jpg;*.jpeg", "image/jpeg", "JPEG Files(*.jpg,*.jpeg)", 1, 1},
        {"*.png", "image/png", "PNG Files(*.png)", 1, 1},
        {"*.bmp", "image/bmp", "BMP Files(*.bmp)", 1, 1},
        {"*.gif", "image/gif", "GIF Files(*.gif)", 1, 0},
        {"*.tif;*.tiff", "image/tiff", "TIFF Files(*.tif,*.tiff)", 1, 0},
    };
    return types;
}

const std::vector<CiFileFilter>& ImageToPdfFilters() {
    static const std::vector<CiFileFilter> filters = [] {
        std::string joined;
        for (const CiPdfPictureType& type : ImageToPdfPictureTypes()) {
            // Unlike BuildAllImagesPattern, this join has no trailing ';'. With all five types it
            // yields "*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff".
            if (type.input != 1)
                continue;
            if (!joined.empty())
                joined += ";";
            joined += type.pattern;
        }
        // The combined filter comes first, followed by one filter per input type in table order.
        std::vector<CiFileFilter> list{{"All Supported Formats File (" + joined + ")", joined}};
        for (const CiPdfPictureType& type : ImageToPdfPictureTypes())
            if (type.input == 1)
                list.push_back({type.filterName, type.pattern});
        return list;
    }();
    return filters;
}

bool IsPdfPath(const std::string& path) {
    // Only '/' separates components, so a dot in a folder name is never taken as the extension.
    // "Doc.PDF" and ".pdf" both return true, while "pdf" with no dot returns false.
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot != std::string::npos && Lower(name.substr(dot + 1)) == "pdf";
}

} // namespace pictavo
