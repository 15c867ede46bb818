/*
 * Implements the locked row list. Each method holds the list's mutex for its whole body, and rows
 * are matched by exact path. Lookups and snapshots return copies, so no caller keeps a reference
 * into the vector. Contains goes through Find, so it copies the matched row.
 */
#include "image/CiImageItem.h"

#include <algorithm>

namespace pictavo {

// The duplicate check and the push happen in one lock hold, so two threads appending the same path
// leave a single row.
bool CiImageList::Append(CiImageItem row) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const CiImageItem& existing : rows_)
        if (existing.path == row.path)
            return false;
    rows_.push_back(std::move(row));
    return true;
}

bool CiImageList::Contains(const std::string& path) const {
    return Find(path).has_value();
}

std::optional<CiImageItem> CiImageList::Find(const std::string& path) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const CiImageItem& row : rows_)
        if (row.path == path)
            return row;
    return std::nullopt;
}

std::vector<CiImageItem> CiImageList::Snapshot() const {
    std::lock_guard<std::mutex> guard(lock_);
    return rows_;
}

std::size_t CiImageList::Size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return rows_.size();
}

bool CiImageList::Remove(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const CiImageItem& row) { return row.path == path; });
    if (it == rows_.end())
        return false;
    rows_.erase(it);
    return true;
}

void CiImageList::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    rows_.clear();
}

} // namespace pictavo
