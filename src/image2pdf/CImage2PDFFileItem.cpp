#include "image2pdf/CImage2PDFFileItem.h"

#include "image/ImgTasks.h"

#include <climits>
#include <filesystem>
#include <cstdio>

namespace pictavo {

std::string CImage2PDFFileItem::ResolutionText() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%d*%d", static_cast<int>(width), static_cast<int>(height));
    return text;
}

std::vector<std::string> Image2PDFExtensions()
{
    return {"jpg", "jpeg", "png", "bmp", "tif", "tiff", "gif"};
}

std::unique_ptr<CImage2PDFFileItem> MakeImage2PDFFileItem(const std::string& path, Rejection& rejection)
{
    // A pipe or device under a picture's name would hold the reader up: only files are read.
    std::error_code ec;
    const bool file = std::filesystem::is_regular_file(path, ec);
    CImgTaskResult result;
    result.sourcePath = path;
    CImgAnalyzeTask analysis;
    const bool read = file && analysis.Run(result) == 0;
    if (!read || result.width == 0 || result.height == 0 || result.width > INT_MAX || result.height > INT_MAX) {
        rejection = {kCodeUnreadable, kReasonImageParse};
        return nullptr;
    }
    auto item = std::make_unique<CImage2PDFFileItem>(path);
    item->width = static_cast<std::int32_t>(result.width);
    item->height = static_cast<std::int32_t>(result.height);
    return item;
}

std::unique_ptr<CImage2PDFList> NewImage2PDFList()
{
    return std::make_unique<CImage2PDFList>(Image2PDFExtensions(), MakeImage2PDFFileItem);
}

} // namespace pictavo
