#pragma once
// Failure codes of the imaging engine and the texts that go with them.
#include <string>

namespace pictavo {

enum class ImgError : int {
    None = 0,
    NotFound = 1,           // the source cannot be opened
    Unsupported = 2,        // no working coder for the format on this system
    Damaged = 3,            // the picture cannot be decoded, or only in part
    TooLarge = 4,           // beyond the pixel, memory or disk limits
    Cancelled = 5,
    WriteFailed = 6,        // encoding or writing the output failed
    TargetUnreachable = 7,  // the target file size cannot be met
    NotLoaded = 8,          // an operation needs a loaded picture
    Internal = 9,
};

struct ImgStatus {
    ImgError code = ImgError::None;
    std::string text;

    bool ok() const { return code == ImgError::None; }
    static ImgStatus Ok() { return {}; }
    // The code's own lead text, followed by `detail` when there is one.
    static ImgStatus Fail(ImgError code, const std::string& detail = {});
};

// "保存图片失败" style lead text of a code (stored untranslated).
const char* ImgErrorLead(ImgError code);

} // namespace pictavo
