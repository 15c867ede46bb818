/*
 * Maps each failure code to its fixed lead text, and builds statuses whose text is that lead
 * followed by a full-width colon and the detail.
 */
#include "image/ImgError.h"

namespace pictavo {

const char* ImgErrorLead(ImgError code) {
    switch (code) {
    case ImgError::None: return "";
    case ImgError::NotFound: return "无法打开图片文件";
    case ImgError::Unsupported: return "不支持该图片格式";
    case ImgError::Damaged: return "图片已损坏或不完整";
    case ImgError::TooLarge: return "图片过大，超出处理限制";
    case ImgError::Cancelled: return "已取消";
    case ImgError::WriteFailed: return "保存图片失败";
    case ImgError::TargetUnreachable: return "无法压缩到指定大小";
    case ImgError::NotLoaded: return "未载入图片";
    case ImgError::Internal: return "图片处理失败";
    }
    // Reached only for values outside the enumerators, such as an int cast to ImgError.
    return "图片处理失败";
}

ImgStatus ImgStatus::Fail(ImgError code, const std::string& detail) {
    std::string text = ImgErrorLead(code);
    if (!detail.empty())
        text += "：" + detail;
    return {code, text};
}

} // namespace pictavo
