/*
 * Reads and writes the image options in the settings file's section and keeps a saved and a
 * working copy in step. LoadImageOptions starts from the defaults, passes each numeric key through
 * its range row and resolves the stored format text against the writable catalogue rows.
 * SaveImageOptions writes only the saved copy. Each setter edits the working copy and, when the
 * value changed, copies the whole working copy over the saved one, so a save after any setter
 * writes what the panel shows. OpenFile must succeed before a save writes anything.
 */
#include "image/FileArgCmps.h"

#include "ui/settings/DataFolder.h"
#include "ui/settings/SettingRange.h"

#include <cmath>
#include <cstdlib>

namespace pictavo {
namespace {

// Value ranges; a stored value outside its row reads as the default.
constexpr SettingRange kModeRow{"mode", 0, 0, 3};
constexpr SettingRange kFastQualityRow{"fast_quality", 0, 0, 2};
constexpr SettingRange kRatioQualityRow{"ratio_quality", 30, 1, 100};
constexpr SettingRange kRatioSizeRow{"ratio_size", 100, 1, 100};
constexpr SettingRange kPixelWidthRow{"pixel_width", 100, 1, 49999};
constexpr SettingRange kPixelHeightRow{"pixel_height", 100, 1, 49999};

// Turns a factor into a whole percent with rounding, so 0.29, held as 28.999... in binary, gives
// 29 rather than 28. It is used both to store ratio_size and to compare it.
int Percent(double factor) {
    return static_cast<int>(std::lround(factor * 100.0));
}

} // namespace

CiFileArgCmps::CiFileArgCmps() : saved_(DefaultImageOptions()), working_(saved_) {}

std::filesystem::path CiFileArgCmps::DefaultPath() {
    return DataFolder() / kFolder / kFileName;
}

bool CiFileArgCmps::OpenFile(const std::filesystem::path& path) {
    // Open's codes 0 and 1 both count as an opened file. Any other code leaves hasFile_ false, and
    // SaveImageOptions then writes nothing.
    const int opened = Open(path);
    hasFile_ = opened == 0 || opened == 1;
    SetSection(kSection);
    return hasFile_;
}

void CiFileArgCmps::LoadImageOptions() {
    CiImageOptions options = DefaultImageOptions();
    if (options.dir.empty())
        options.dir = DefaultImageOutputFolder() + "/";
    options.dir = GetString("dir", options.dir);
    options.outputType = GetInt("outputType", options.outputType);
    const std::string ext = GetString("format", options.formatExt);
    options.mode = kModeRow.Check(GetInt("mode", options.mode));
    options.fastQuality = kFastQualityRow.Check(GetInt("fast_quality", options.fastQuality));
    options.ratioQuality = kRatioQualityRow.Check(GetInt("ratio_quality", options.ratioQuality));
    // ratio_size is kept in the file as a whole percent: a factor of 0.3 is written as 30 and read
    // back as 30 / 100.0.
    options.ratioSize = kRatioSizeRow.Check(GetInt("ratio_size", Percent(options.ratioSize))) / 100.0;
    options.pixelWidth = kPixelWidthRow.Check(GetInt("pixel_width", options.pixelWidth));
    options.pixelHeight = kPixelHeightRow.Check(GetInt("pixel_height", options.pixelHeight));
    const std::string fileSize = GetString("filesize", "");
    if (!fileSize.empty()) {
        // Parses leading decimal digits, so "2048" gives 2048. Text with no digits yields 0, which
        // is kept, while a negative number leaves the default in place.
        const long long bytes = std::strtoll(fileSize.c_str(), nullptr, 10);
        if (bytes >= 0)
            options.fileSize = bytes;
    }
    // Only writable rows can match, so a stored readable-only extension such as "arw" falls
    // through to the JPG fallback below.
    for (const CiFormatInfo& row : CiFormatCatalog::Instance().GetWritableFormats()) {
        if (row.ext == ext) {  // exact, case-sensitive
            options.format = row;
            options.formatName = row.name;
            options.formatExt = row.ext;
            options.formatIdCopy = row.id;
            break;
        }
    }
    // This applies when no writable row matched and the format row from the defaults still has no
    // name.
    if (options.format.name.empty()) {
        options.format = CiFormatCatalog::Instance().FindById(kFormatIdJpg);
        options.formatName = options.format.name;
        options.formatExt = options.format.ext;
        options.formatIdCopy = options.format.id;
    }
    saved_ = options;
    working_ = saved_;
}

bool CiFileArgCmps::SaveImageOptions() {
    if (!hasFile_)
        return false;
    SetSection(kSection);
    bool ok = WriteString("dir", saved_.dir);
    // The write comes before && so every key is still attempted after an earlier failure; ok ends
    // false if any single write failed.
    ok = WriteInt("outputType", saved_.outputType) && ok;
    ok = WriteString("format", saved_.formatExt) && ok;
    ok = WriteInt("mode", saved_.mode) && ok;
    ok = WriteInt("fast_quality", saved_.fastQuality) && ok;
    ok = WriteInt("ratio_quality", saved_.ratioQuality) && ok;
    ok = WriteInt("ratio_size", Percent(saved_.ratioSize)) && ok;
    ok = WriteInt("pixel_width", saved_.pixelWidth) && ok;
    ok = WriteInt("pixel_height", saved_.pixelHeight) && ok;
    ok = WriteString("filesize", std::to_string(saved_.fileSize)) && ok;
    return ok;
}

template <typename T>
int CiFileArgCmps::Store(T CiImageOptions::*field, const T& value) {
    // An equal value returns 1 and leaves the saved copy alone. Otherwise the whole working copy
    // is copied over the saved one, not only this field.
    if (working_.*field == value)
        return 1;
    working_.*field = value;
    Commit();
    return 0;
}

int CiFileArgCmps::SetMode(int mode) { return Store(&CiImageOptions::mode, mode); }
int CiFileArgCmps::SetFastQuality(int level) { return Store(&CiImageOptions::fastQuality, level); }
int CiFileArgCmps::SetRatioQuality(int percent) { return Store(&CiImageOptions::ratioQuality, percent); }
int CiFileArgCmps::SetPixelWidth(int width) { return Store(&CiImageOptions::pixelWidth, width); }
int CiFileArgCmps::SetPixelHeight(int height) { return Store(&CiImageOptions::pixelHeight, height); }
int CiFileArgCmps::SetFileSize(std::int64_t bytes) { return Store(&CiImageOptions::fileSize, bytes); }
int CiFileArgCmps::SetOutputType(int type) { return Store(&CiImageOptions::outputType, type); }
int CiFileArgCmps::SetDir(const std::string& dir) { return Store(&CiImageOptions::dir, dir); }

int CiFileArgCmps::SetRatioSize(double factor) {
    // Compared as rounded percent, so 0.301 against a stored 0.30 returns 1 and keeps the old
    // factor.
    if (Percent(working_.ratioSize) == Percent(factor))
        return 1;
    working_.ratioSize = factor;
    Commit();
    return 0;
}

void CiFileArgCmps::SetOutputFormatName(const std::string& name) {
    SetOutputFormat(working_, name);
    // Commits even when the name left the format as it was, and gives no changed/unchanged result.
    Commit();
}

} // namespace pictavo
