#include "image2pdf/CImage2PDFFileItem.h"

#include "image2pdf/PictureHeader.h"

#include <climits>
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
    // The header alone: listing pictures neither reads them whole nor starts the imaging
    // engine. Content the script would not open is refused here already.
    PictureHeader header;
    if (!ReadPictureHeader(path, header) || header.width > INT_MAX || header.height > INT_MAX) {
        rejection = {kCodeUnreadable, kReasonImageParse};
        return nullptr;
    }
    auto item = std::make_unique<CImage2PDFFileItem>(path);
    item->width = static_cast<std::int32_t>(header.width);
    item->height = static_cast<std::int32_t>(header.height);
    return item;
}

std::unique_ptr<CImage2PDFList> NewImage2PDFList()
{
    return std::make_unique<CImage2PDFList>(Image2PDFExtensions(), MakeImage2PDFFileItem);
}

} // namespace pictavo
