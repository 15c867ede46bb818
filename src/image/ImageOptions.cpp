/*
 * Builds default image options and turns options and panel text into conversion arguments. The
 * default output folder comes from HOME and the XDG user-dirs file, falling back to HOME/Desktop
 * and then to HOME. SetOutputFormat maps a format name onto catalogue rows. MakeConvertArgs picks
 * scale, pixel size, target size or fast quality by compression mode, and the text helpers clamp
 * or convert what the user typed.
 */
#include "image/ImageOptions.h"

#include "ui/settings/CFileIni.h"
#include "ui/settings/GlobalSetting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace pictavo {
namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return text;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // Only an absolute HOME is used; an unset, empty or relative value gives "/".
    return home != nullptr && *home == '/' ? home : "/";
}

// XDG_DESKTOP_DIR from user-dirs.dirs: "$HOME/Desktop" or an absolute path.
std::string DesktopFromUserDirs(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string folder = config != nullptr && *config == '/' ? config : home + "/.config";
    std::ifstream in(folder + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=\"";
    while (std::getline(in, line)) {
        // Only lines that start exactly with the key count, and the first such line wins. A
        // missing file reads no lines and gives an empty result.
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        const auto quote = value.find('"');
        if (quote == std::string::npos)
            return {};
        value.erase(quote);
        // With home "/home/u", "$HOME/Desktop" becomes "/home/u/Desktop". A value that is still
        // not absolute is rejected.
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        return value.empty() || value.front() != '/' ? std::string() : value;
    }
    return {};
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports false instead of throwing when the path can't be checked.
    return std::filesystem::is_directory(path, ec);
}

void CopyRow(CiImageOptions& options, const CiFormatInfo& row) {
    options.format = row;
    options.formatName = row.name;
    options.formatExt = row.ext;
    options.formatIdCopy = row.id;
}

} // namespace

std::string DefaultImageOutputFolder() {
    const std::string home = HomeFolder();
    std::string desktop = DesktopFromUserDirs(home);
    if (desktop.empty())
        desktop = home + "/Desktop";
    if (!IsFolder(desktop))
        desktop = home;
    // Trailing slashes are removed but a lone "/" stays, so "/home/u/Desktop/" becomes
    // "/home/u/Desktop".
    while (desktop.size() > 1 && desktop.back() == '/')
        desktop.pop_back();
    return desktop;
}

CiImageOptions DefaultImageOptions() {
    CiImageOptions options;
    const std::string folder = DefaultImageOutputFolder();
    // Exactly one trailing '/' is added, except to the root, which already ends in one.
    options.dir = folder == "/" ? folder : folder + "/";
    return options;
}

void SetOutputFormat(CiImageOptions& options, const std::string& name) {
    const std::string lower = Lower(name);
    CiFormatCatalog& catalog = CiFormatCatalog::Instance();
    if (lower == "bmp") {
        CopyRow(options, catalog.FindById(kFormatIdBmp));
    } else if (lower == "png") {
        CopyRow(options, catalog.FindById(kFormatIdPng));
    } else if (lower == "jpg" || lower == "jpeg") {
        CopyRow(options, catalog.FindById(kFormatIdJpg));
    } else if (lower == kKeepFormatName) {
        // Keep-format gets a made-up row with id 92 and both flags set, not a row from the
        // catalogue.
        CopyRow(options, CiFormatInfo{kFormatIdNone, kKeepFormatName, kKeepFormatName, 1, 1});
    } else {
        // An unknown name resets only the ids and flags; the name and extension fields keep their
        // earlier values.
        options.format.readable = 0;
        options.format.writable = 0;
        options.format.id = kFormatIdNone;
        options.formatIdCopy = kFormatIdNone;
    }
}

CiConvertArgs MakeConvertArgs(const CiImageOptions& options, bool productSubfolder) {
    CiConvertArgs args;
    args.formatName = options.formatName;
    args.formatId = options.formatIdCopy;
    int factorTenths = 5;  // quality = factor x 70
    int quality = -1;
    switch (options.mode) {
    case kModeRatio:
        // Rounded: 0.29 x 100 is 28.999... in binary floating point.
        args.scalePercent = static_cast<int>(std::lround(options.ratioSize * 100.0));
        // The box's percentage is the encoder quality of lossy formats (lossless ones ignore it).
        quality = std::clamp(options.ratioQuality, kRatioMin, kRatioMax);
        break;
    case kModePixel:
        args.width = options.pixelWidth;
        args.height = options.pixelHeight;
        break;
    case kModeSize:
        args.targetBytes = options.fileSize;
        break;
    default:
        // This covers fast mode and any mode value outside the three cases. Level 1 gives factor
        // 0.3, level 2 gives 0.7, and any other level 0.5.
        factorTenths = options.fastQuality == 1 ? 3 : options.fastQuality == 2 ? 7 : 5;
        break;
    }
    // Pixel and size modes leave quality at -1, so they get the default factor and a quality of 5
    // × 7 = 35.
    args.quality = quality >= 0 ? quality : factorTenths * 7;  // 21, 35 or 49
    args.outputFolder = options.dir;
    // Any nonzero outputType maps to 2, and zero maps to 1.
    args.outputType = options.outputType != 0 ? 2 : 1;
    args.productSubfolder = productSubfolder ? 1 : 0;
    return args;
}

CiConvertArgs MakeConvertArgs(const CiImageOptions& options) {
    // Reads the global product-subfolder flag at the moment of the call.
    return MakeConvertArgs(options, GlobalSetting::Instance().doneCreatDir.load());
}

int ClampRatioText(const std::string& text) {
    // The result always lies in kRatioMin..kRatioMax, whatever ParseLeadingInt returns.
    return std::clamp(ParseLeadingInt(text), kRatioMin, kRatioMax);
}

int ClampPixelText(const std::string& text) {
    return std::clamp(ParseLeadingInt(text), kPixelMin, kPixelMax);
}

std::int64_t SizeTextToBytes(const std::string& text, int unit, std::string& rewritten) {
    rewritten.clear();
    // Non-numeric text parses as 0. NaN, infinity and negative values are also treated as 0.
    double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value) || value < 0)
        value = 0;
    // Any unit other than 1 is taken as kilobytes, with no upper cap: "1.5" gives 1536 bytes.
    if (unit != 1)
        return static_cast<std::int64_t>(value * 1024.0);
    // Megabytes are capped at kSizeMaxMegabytes, and rewritten gets the cap as whole-number text
    // for the caller to show. It stays empty when no cap applied. For example, "2" gives 2097152
    // bytes.
    if (value > kSizeMaxMegabytes) {
        value = kSizeMaxMegabytes;
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.0f", value);
        rewritten = shown;
    }
    return static_cast<std::int64_t>(value * 1048576.0);
}

bool StepUpEnabled(int value, int max) {
    return value < max;
}

bool StepDownEnabled(int value) {
    return value > 0;
}

} // namespace pictavo
