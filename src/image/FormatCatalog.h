#pragma once
// The picture formats the image module knows: one fixed catalogue with numeric ids, the sets
// derived from it, the output-format choices of the panel and the open-dialog filters.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pictavo {

// Ids that other code names directly; 92 means "no catalogue format" (keep the source format).
inline constexpr int kFormatIdBmp = 6;
inline constexpr int kFormatIdJpg = 32;
inline constexpr int kFormatIdPng = 62;
inline constexpr int kFormatIdTif = 80;
inline constexpr int kFormatIdNone = 92;
// Format name meaning "write the source's own format".
inline constexpr const char* kKeepFormatName = "keepfmt";

// One catalogue row, handed out by value.
struct CiFormatInfo {
    int id = kFormatIdNone;
    std::string ext;   // lower case, no dot: "jpg"
    std::string name;  // upper-case ext: "JPG"
    int readable = 0;
    int writable = 0;
};

// Process-wide, filled once on first use, never changed afterwards.
class CiFormatCatalog {
public:
    static CiFormatCatalog& Instance();

    // Every row in ascending id order.
    const std::vector<CiFormatInfo>& GetFormats();
    // The row with that id, or id 92 with empty texts and both flags 0.
    CiFormatInfo FindById(int id);
    std::vector<CiFormatInfo> GetReadableFormats();
    std::vector<CiFormatInfo> GetWritableFormats();
    // Lower-case extensions of the readable rows, in byte order ("png" < "png24" < "png8").
    std::set<std::string> BuildReadableExtensionSet();

    // Display names of the compression modes (0..3) and fast-compression strengths (0..2).
    const std::map<int, std::string>& ModeNames() const { return modeNames_; }
    const std::map<int, std::string>& StrengthNames() const { return strengthNames_; }

private:
    CiFormatCatalog();
    std::vector<CiFormatInfo> formats_;
    std::map<int, std::string> modeNames_;
    std::map<int, std::string> strengthNames_;
};

// Whether the text after the path's last '.', lower-cased, is a readable extension.
bool IsSupportedImage(const std::set<std::string>& readableExtensions, const std::string& path);

// The format name behind the panel's output radio data: 0 keepfmt, 1 jpg, 2 png, 3 bmp, else jpg.
std::string OutputFormatNameForRadio(int data);
// File extension a format name writes: "png" for every name containing PNG, else the name in lower case.
std::string OutputExtensionFor(const std::string& formatName);
// The format a "keep format" conversion writes for a source extension: BMP, PNG, or JPG for all else.
CiFormatInfo KeepFormatFor(const std::string& sourceExt);

struct CiFileFilter {
    std::string name;
    std::string pattern;
};
// "*.aai;*.art;...;" over the readable set, with its trailing ';'.
std::string BuildAllImagesPattern(const std::set<std::string>& readableExtensions);
// The image module's add-files filters: "All Support", "JPG", "PNG".
std::vector<CiFileFilter> ImageAddFilesFilters(const std::set<std::string>& readableExtensions);

// The image-to-PDF module's picture types.
struct CiPdfPictureType {
    const char* pattern;
    const char* mime;
    const char* filterName;
    int input;
    int output;
};
const std::vector<CiPdfPictureType>& ImageToPdfPictureTypes();
// Its add-files filters, built on first use: the joined "All Supported Formats File (...)"
// filter, then one per input type.
const std::vector<CiFileFilter>& ImageToPdfFilters();

// Whether the last path component's extension is exactly "pdf", ignoring case.
bool IsPdfPath(const std::string& path);

} // namespace pictavo
