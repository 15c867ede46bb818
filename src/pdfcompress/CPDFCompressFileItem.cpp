/*
 * Gives each compression row a compressed-size text under the item's lock, because the mission
 * writes it while the list model reads it. Also builds the module's list of .pdf files.
 */
#include "pdfcompress/CPDFCompressFileItem.h"

namespace pictavo {

std::string CPDFCompressFileItem::CompressedSizeText() const
{
    std::lock_guard<std::mutex> guard(lock);
    return compressedSizeText_;
}

void CPDFCompressFileItem::SetCompressedSizeText(const std::string& text)
{
    std::lock_guard<std::mutex> guard(lock);
    compressedSizeText_ = text;
}

std::unique_ptr<CPDFCompressList> NewPDFCompressList()
{
    // The factory never fills the Rejection, so every new path becomes an item.
    return std::make_unique<CPDFCompressList>(
        std::vector<std::string>{"pdf"},
        [](const std::string& path, Rejection&) { return std::make_unique<CPDFCompressFileItem>(path); });
}

} // namespace pictavo
