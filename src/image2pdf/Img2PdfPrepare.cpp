// The picture preparation of CImg2PdfScript, through the imaging engine's tasks.
#include "image2pdf/CImg2PdfScript.h"

#include "framework/Naming.h"
#include "image/FormatCatalog.h"
#include "image/ImgTasks.h"
#include "image2pdf/PictureHeader.h"
#include "image2pdf/TempNames.h"

#include <algorithm>
#include <filesystem>

namespace pictavo {
namespace {

// Quality given to the engine when request.compress is set. Otherwise kQualityFull is used, and
// with no resize the source is passed on unconverted.
constexpr int kQualityCompressed = 50;
constexpr int kQualityFull = 100;
// Sides beyond this are not analysed sizes (the engine's pixel limit is far below).
constexpr unsigned kMaxSide = 1u << 30;

std::string Lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

void RemoveFile(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

std::uint64_t SizeOf(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A size that cannot be read counts as 0.
    return ec ? 0 : size;
}

// The extension of a prepared copy: the source's own, or the format's when it cannot be a name.
std::string CopyExtension(const std::string& source, int formatId)
{
    // The extension is lowercased first. An extension that is empty or not a valid list line falls
    // back to the catalogue's extension for formatId.
    const std::string ext = Lower(ExtensionOf(source));
    return !ext.empty() && FitsListLine(ext) ? ext : CiFormatCatalog::Instance().FindById(formatId).ext;
}

} // namespace

// Any extension not listed here, including "jpeg" and an empty one, maps to JPEG.
int CImg2PdfScript::PreparedFormatId(const std::string& extension)
{
    // Compared without case: "PHOTO.PNG" keeps its transparency like "photo.png".
    const std::string ext = Lower(extension);
    if (ext == "bmp")
        return kFormatIdBmp;
    if (ext == "png")
        return kFormatIdPng;
    if (ext == "tif")
        return kFormatIdTif;
    if (ext == "tiff")
        return 81;
    if (ext == "gif")
        return 25;
    return kFormatIdJpg;
}

bool CImg2PdfScript::PreparePictures(const Img2PdfRequest& request, const std::string& tempFolder, Job& job)
{
    std::vector<PictureSize> sizes;
    // Sizes are read only when uniformWidth is set. Otherwise sizes stays empty, widest is 0,
    // targetWidth is 0 and no picture is resized.
    bool ok = request.uniformWidth == 0 || AnalyseSizes(request, sizes);
    const int widest = WidestPicture(sizes);
    // widest is a 1-based index into sizes, with 0 for none, hence the "- 1".
    const int targetWidth = widest > 0 ? sizes[static_cast<std::size_t>(widest - 1)].width : 0;
    job.uniformWidthOf = widest;
    // Stops at the first picture that fails, or as soon as cancelFlag_ is set.
    for (std::size_t i = 0; ok && i < request.pictures.size() && !cancelFlag_.load(); ++i) {
        PreparedPicture picture;
        ok = PrepareOne(request, i, i < sizes.size() ? sizes[i] : PictureSize{}, targetWidth, tempFolder, picture);
        // A picture whose copy was created stays in job even when its conversion failed, so it is
        // in job when Cleanup runs.
        if (!picture.path.empty())
            job.pictures.push_back(picture);
        // The progress index is 0-based, unlike widest.
        if (ok)
            Progress(kProgressPrepared, static_cast<int>(i), request.pictures[i]);
    }
    if (ok && !cancelFlag_.load())
        return true;
    // Reached on any failure or on cancel: the job's prepared pictures are cleaned up and false is
    // returned.
    Cleanup(job);
    return false;
}

int CImg2PdfScript::WidestPicture(const std::vector<PictureSize>& sizes)
{
    int widest = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Strict ">" keeps the first of equal widths. With widths 800, 1200 and 1200 the result is
        // 2.
        if (widest == 0 || sizes[i].width > sizes[static_cast<std::size_t>(widest - 1)].width)
            widest = static_cast<int>(i) + 1;
    }
    return widest;
}

bool CImg2PdfScript::AnalyseSizes(const Img2PdfRequest& request, std::vector<PictureSize>& sizes)
{
    for (std::size_t i = 0; i < request.pictures.size() && !cancelFlag_.load(); ++i) {
        // The header gives the upright size, as the list's check read it.
        PictureHeader header;
        // One unreadable header or an oversized side fails the whole analysis. The kMaxSide bound
        // also keeps the casts to int in range.
        if (!ReadPictureHeader(request.pictures[i], header) || header.width > kMaxSide || header.height > kMaxSide)
            return false;
        sizes.push_back({static_cast<int>(header.width), static_cast<int>(header.height)});
        Progress(kProgressAnalysed, static_cast<int>(i), request.pictures[i]);
    }
    // A cancel during the loop gives false even though sizes holds some entries.
    return !cancelFlag_.load();
}

bool CImg2PdfScript::PrepareOne(const Img2PdfRequest& request, std::size_t index, PictureSize size,
                                int targetWidth, const std::string& tempFolder, PreparedPicture& out)
{
    const std::string& source = request.pictures[index];
    const int quality = request.compress != 0 ? kQualityCompressed : kQualityFull;
    int width = -1;
    int height = -1;
    // Only pictures whose width differs from the target are scaled. Pictures already as wide as
    // the widest keep -1 for both sides, meaning unchanged.
    if (targetWidth > 0 && size.width != targetWidth) {
        // Computed in double to keep the aspect ratio without int overflow. For example, 800 x 600
        // with target 1200 gives 600 * 1200 / 800 = 900, so 1200 x 900.
        const double scaled = static_cast<double>(size.height) * targetWidth / size.width;
        if (scaled > kMaxSide)
            return false;
        width = targetWidth;
        // Truncated, with at least 1. For example, 10000 x 1 scaled to 1200 gives 0.12, which
        // becomes 1 rather than 0.
        height = std::max(1, static_cast<int>(scaled));
    }
    const bool resized = width != -1;
    // Nothing to change: the script gets the picture as it is (it checks that it decodes).
    if (!resized && quality == kQualityFull)
        return PassSource(source, tempFolder, out);

    const int formatId = PreparedFormatId(ExtensionOf(source));
    // An empty name means no unique file could be made in tempFolder.
    const std::string target = MakeUniqueFile(tempFolder, PreparedStem(source), CopyExtension(source, formatId));
    if (target.empty())
        return false;
    // out is set before converting so that a failed conversion still reports the copy. The second
    // field is true for a copy in tempFolder and false for the source itself.
    out = {target, true};
    if (!Convert(source, target, formatId, width, height, quality, request.optionFlag))
        return false;
    // Only a plain recompression is compared by size. A resized copy is kept whatever its size.
    if (!resized && SizeOf(target) >= SizeOf(source)) {
        // Recompression did not pay: the source serves better.
        RemoveFile(target);
        // out is cleared so the removed file is not reported if PassSource then fails.
        out = {};
        return PassSource(source, tempFolder, out);
    }
    return true;
}

bool CImg2PdfScript::Convert(const std::string& source, const std::string& target, int formatId, int width,
                             int height, int quality, int optionFlag)
{
    CiConvertArgs args;
    args.formatId = formatId;
    args.formatName = CiFormatCatalog::Instance().FindById(formatId).name;
    args.width = width;
    args.height = height;
    args.quality = quality;
    args.disableOption = optionFlag;
    // task_ points at this local task only while Run executes; it is set and cleared under
    // taskMutex_. Because cancelFlag_ is checked inside the same lock, no task starts once the
    // flag is already set.
    CImgConvertTask task(nullptr, args, nullptr);
    {
        std::lock_guard<std::mutex> guard(taskMutex_);
        if (cancelFlag_.load())
            return false;
        task_ = &task;
    }
    CImgTaskResult result;
    result.sourcePath = source;
    result.targetPath = target;
    task.Run(result);
    {
        std::lock_guard<std::mutex> guard(taskMutex_);
        task_ = nullptr;
    }
    // Success needs both a succeeded status and no cancellation.
    return result.status == kConvertSucceeded && result.cancelled == 0;
}

bool CImg2PdfScript::PassSource(const std::string& source, const std::string& tempFolder, PreparedPicture& out)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec))
        return false;
    // A path that is valid UTF-8 without control bytes is used in place, with no copy.
    if (FitsListLine(source)) {
        out = {source, false};
        return true;
    }
    // A name that cannot be one line of the list travels as an exact copy under our name.
    const int formatId = PreparedFormatId(ExtensionOf(source));
    const std::string target = MakeUniqueFile(tempFolder, PreparedStem(source), CopyExtension(source, formatId));
    if (target.empty())
        return false;
    out = {target, true};
    // overwrite_existing lets the copy replace the file MakeUniqueFile made. Success needs both
    // the returned flag and no error code.
    return std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, ec) && !ec;
}

} // namespace pictavo
