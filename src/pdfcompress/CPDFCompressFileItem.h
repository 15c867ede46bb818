#pragma once
// One listed PDF of the compression module.
#include "framework/FileList.h"
#include "framework/MissionFileItem.h"

#include <memory>
#include <string>

namespace pictavo {

// Shown in the compressed-size column until a run succeeds.
inline constexpr const char* kNoCompressedSize = "--";

class CPDFCompressFileItem : public CFileItemBase {
public:
    explicit CPDFCompressFileItem(const std::string& path) : CFileItemBase(path) {}

    // Size of the result for display; guarded by `lock`.
    std::string CompressedSizeText() const;
    void SetCompressedSizeText(const std::string& text);

protected:
    void OnReset() override { SetCompressedSizeText(kNoCompressedSize); }

private:
    std::string compressedSizeText_ = kNoCompressedSize;
};

using CPDFCompressList = TFileList<CPDFCompressFileItem>;

// The module's list: files ending in ".pdf". No page count is read for compression, so every
// path that is not listed yet is accepted.
std::unique_ptr<CPDFCompressList> NewPDFCompressList();

} // namespace pictavo
