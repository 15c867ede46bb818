#pragma once
// Part of the ImageMagick adapter: how a picture reaches ImageMagick. The file is read by us
// into memory and decoded from there by a coder the image module accepts, so that neither its
// name nor its content can make ImageMagick open another file (see MagickSetup.cpp).
#include "image/ImgError.h"

#include <Magick++.h>

#include <string>

namespace pictavo::magick {

struct Source {
    std::string path;    // the user's file
    Magick::Blob bytes;  // the whole file
    std::string coder;   // ImageMagick's name of the coder that reads it ("JPEG", "SVG", ...)
};

// Reads `path` and chooses its coder: the one the content names when that is a format the
// module reads, the extension's when the content names none. Content of any other kind
// (vector scripts, documents, ...) is refused.
ImgStatus LoadSource(const std::string& path, Source& source);

// Decodes (or only pings) the source's first frame into `image`.
void DecodeSource(const Source& source, bool ping, Magick::Image& image);
// ImageMagick's `text` about the source, naming the user's file where it names the private
// copy that some coders read instead.
std::string NamingTheSource(std::string text, const Source& source);

// Camera RAW formats (ImageMagick's DNG family), which LibRaw develops instead.
bool IsCameraRaw(const std::string& coder);

// The coder family ("JPEG" for "JPG"), empty when ImageMagick has no such coder.
std::string ModuleOf(const std::string& coder);

} // namespace pictavo::magick
