#pragma once
// The size of a picture of the module's formats, read from its header alone (at most 64 KiB
// of the file): no pixel is decoded and the imaging engine is not started. The content decides
// the format, whatever the name says; any other content is no picture here.
#include <string>

namespace pictavo {

enum class PictureFormat { None, Jpeg, Png, Gif, Bmp, Tiff };

struct PictureHeader {
    PictureFormat format = PictureFormat::None;
    unsigned width = 0;  // upright: a picture stored on its side (EXIF or TIFF orientation 5
    unsigned height = 0; // to 8) has its sides swapped
};

// False when the file is not a regular file, its content is none of JPEG, PNG, GIF, BMP and
// TIFF (classic or BigTIFF), or its header does not give a size above zero.
bool ReadPictureHeader(const std::string& path, PictureHeader& header);

} // namespace pictavo
