/*
 * Keeps a module's file items together with a set of their paths, both guarded by one mutex.
 * Intake filters by extension and then calls Add. Add asks the maker for an item with the lock
 * released and appends the item with the lock taken. Holds from HoldAll block Remove and Clear,
 * and items that a mission still uses survive removal. Released items are destroyed only after the
 * mutex is let go.
 */
#include "framework/FileList.h"

#include "framework/Naming.h"

#include <algorithm>

namespace pictavo {
namespace {

// Only ASCII letters are folded, so the extension match ignores case only for those.
std::string Lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace

CFileList::CFileList(std::vector<std::string> acceptedExtensions, ItemMaker maker) : maker_(std::move(maker))
{
    for (const std::string& ext : acceptedExtensions)
        accepted_.push_back(Lower(ext));
}

CFileList::~CFileList() = default;

bool CFileList::IsAccepted(const std::string& path) const
{
    if (accepted_.empty())
        return true;
    // Once any extension is configured, a path with an empty extension never matches.
    const std::string ext = Lower(ExtensionOf(path));
    return !ext.empty() && std::find(accepted_.begin(), accepted_.end(), ext) != accepted_.end();
}

CFileItemBase* CFileList::Add(const std::string& path, Rejection& rejection)
{
    auto duplicate = [&] {
        rejection = {kCodeDuplicate, kReasonDuplicate};
        return nullptr;
    };
    if (Contains(path))
        return duplicate();
    // The module's check may open the file: keep the list readable meanwhile.
    std::unique_ptr<CFileItemBase> item = maker_ ? maker_(path, rejection) : nullptr;
    if (!item)
        return nullptr;
    std::lock_guard<std::mutex> guard(mutex_);
    // The path is checked again under the lock because another thread may have added it while the
    // maker ran. In that case the new item is dropped and the call counts as a duplicate.
    if (!paths_.insert(path).second)
        return duplicate();
    items_.push_back(std::move(item));
    return items_.back().get();
}

CFileItemBase* CFileList::Intake(const std::string& path, Rejection& rejection)
{
    if (!IsAccepted(path)) {
        rejection = {kCodeUnsupported, kReasonUnsupported};
        return nullptr;
    }
    return Add(path, rejection);
}

std::size_t CFileList::Size() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return items_.size();
}

CFileItemBase* CFileList::At(std::size_t index) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return index < items_.size() ? items_[index].get() : nullptr;
}

std::vector<CFileItemBase*> CFileList::Items() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<CFileItemBase*> items;
    for (const auto& item : items_)
        items.push_back(item.get());
    return items;
}

bool CFileList::Contains(const std::string& path) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return paths_.count(path) > 0;
}

CFileList::RemoveResult CFileList::Remove(std::size_t index)
{
    // Declared outside the locked scope, so the item is destroyed only after the mutex is
    // released.
    std::unique_ptr<CFileItemBase> released;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (index >= items_.size())
            return RemoveResult::OutOfRange;
        if (holds_ > 0 || items_[index]->InUse())
            return RemoveResult::InUse;
        released = std::move(items_[index]);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
        paths_.erase(released->sourcePath);
    }
    return RemoveResult::Removed;
}

bool CFileList::Clear()
{
    std::vector<std::unique_ptr<CFileItemBase>> released;
    std::lock_guard<std::mutex> guard(mutex_);
    // While the list is held, nothing is released, and the result only reports whether the list is
    // already empty.
    if (holds_ > 0)
        return items_.empty();
    // Items still in use keep their relative order.
    std::vector<std::unique_ptr<CFileItemBase>> kept;
    for (auto& item : items_) {
        if (item->InUse()) {
            kept.push_back(std::move(item));
        } else {
            paths_.erase(item->sourcePath);
            released.push_back(std::move(item));
        }
    }
    items_ = std::move(kept);
    return items_.empty();
}

std::shared_ptr<void> CFileList::HoldAll() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    ++holds_;
    // The shared_ptr owns nothing: its deleter only decrements the count. Holds therefore nest
    // (two holds need two releases), and the list must outlive every hold.
    return std::shared_ptr<void>(const_cast<CFileList*>(this), [](void* list) {
        const auto* self = static_cast<const CFileList*>(list);
        std::lock_guard<std::mutex> release(self->mutex_);
        --self->holds_;
    });
}

bool CFileList::Held() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return holds_ > 0;
}

bool CFileList::Swap(std::size_t a, std::size_t b)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (a >= items_.size() || b >= items_.size())
        return false;
    // Only the row order changes; the path set needs no update.
    std::swap(items_[a], items_[b]);
    return true;
}

} // namespace pictavo
