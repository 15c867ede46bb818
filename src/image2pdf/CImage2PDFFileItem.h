#pragma once
// One listed picture of the image-to-PDF module, and the module's list.
#include "framework/FileList.h"
#include "framework/MissionFileItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pictavo {

class CImage2PDFFileItem : public CFileItemBase {
public:
    // Fills the fields of the path; the size is set by the list's check.
    explicit CImage2PDFFileItem(const std::string& path) : CFileItemBase(path) {}

    std::int32_t width = 0;  // pixels, upright
    std::int32_t height = 0;

    // "%d*%d" of width and height, for the resolution column.
    std::string ResolutionText() const;
};

using CImage2PDFList = TFileList<CImage2PDFFileItem>;

// The picture types the list takes: jpg, jpeg, png, bmp, gif, tif, tiff (any case).
std::vector<std::string> Image2PDFExtensions();

// The list's check of a new picture: its size is read without decoding the pixels; a
// picture whose width or height is not positive is refused with (-1, "图片解析异常").
std::unique_ptr<CImage2PDFFileItem> MakeImage2PDFFileItem(const std::string& path, Rejection& rejection);

// The module's list with those rules.
std::unique_ptr<CImage2PDFList> NewImage2PDFList();

} // namespace pictavo
