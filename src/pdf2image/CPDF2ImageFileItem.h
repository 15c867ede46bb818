#pragma once
// One listed PDF of the PDF-to-image module.
#include "framework/FileList.h"
#include "framework/MissionFileItem.h"
#include "pdf2image/PageSelection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pictavo {

class CPDF2ImageFileItem : public CFileItemBase {
public:
    CPDF2ImageFileItem(const std::string& path, std::int32_t pages);

    std::int32_t pageCount = 0;  // counted when the item was made
    // Guarded by `lock` (the dialog writes it on the UI thread, the mission reads it on the
    // worker): use the two helpers below.
    CPageSelection pageSelection;
    // Not empty: the page-range text used as it stands instead of the selection (the command
    // line's --pages). Set before the item is started.
    std::string pageRangeOverride;

    CPageSelection PageSelection() const;
    void SetPageSelection(const CPageSelection& selection);
    // Every long picture of the last successful run, in order (outputPath names the first);
    // empty for single pages, whose folder is outputPath.
    std::vector<std::string> LongPictures() const;
    void SetLongPictures(std::vector<std::string> paths);

protected:
    void OnReset() override { SetLongPictures({}); }

private:
    std::vector<std::string> longPictures_; // guarded by `lock`
};

// The list's maker for this module: counts the pages with `countPages` and refuses a file
// whose count is 0 or less with (-1, "PDF解析异常").
using PageCounter = std::function<int(const std::string& path)>;
std::unique_ptr<CFileItemBase> MakePDF2ImageItem(const std::string& path, Rejection& rejection,
                                                 const PageCounter& countPages);

} // namespace pictavo
