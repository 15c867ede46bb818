/*
 * Holds one listed PDF, with the page count taken when it was made. The selection and the
 * long-picture list are copied in and out under the item's lock, because the UI thread writes them
 * while the worker reads them. MakePDF2ImageItem rejects files whose page count is not positive.
 */
#include "pdf2image/CPDF2ImageFileItem.h"

namespace pictavo {

CPDF2ImageFileItem::CPDF2ImageFileItem(const std::string& path, std::int32_t pages)
    : CFileItemBase(path), pageCount(pages)
{
}

CPageSelection CPDF2ImageFileItem::PageSelection() const
{
    std::lock_guard guard(lock);
    return pageSelection;
}

void CPDF2ImageFileItem::SetPageSelection(const CPageSelection& selection)
{
    std::lock_guard guard(lock);
    pageSelection = selection;
}

std::vector<std::string> CPDF2ImageFileItem::LongPictures() const
{
    std::lock_guard guard(lock);
    return longPictures_;
}

void CPDF2ImageFileItem::SetLongPictures(std::vector<std::string> paths)
{
    std::lock_guard guard(lock);
    longPictures_ = std::move(paths);
}

std::unique_ptr<CFileItemBase> MakePDF2ImageItem(const std::string& path, Rejection& rejection,
                                                 const PageCounter& countPages)
{
    // Without a counter the count is 0 and the file is rejected. Only the password-protected count
    // gets the password reason; every other count of 0 or less gets the parse reason.
    int pages = countPages ? countPages(path) : 0;
    if (pages <= 0) {
        rejection = {kCodeUnreadable, pages == kPagesPasswordProtected ? kReasonPdfPassword : kReasonPdfParse};
        return nullptr;
    }
    return std::make_unique<CPDF2ImageFileItem>(path, pages);
}

} // namespace pictavo
