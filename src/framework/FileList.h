#pragma once
// File intake on the engine side: collecting paths from folders, and the list of a module's
// file items with its rules (accepted extensions, no duplicates, the module's own check).
//
// Threads: a loading worker adds while the UI thread reads. Every operation locks the list.
// Item pointers stay valid until the item is removed; removing is for the controlling thread.
#include "framework/MissionFileItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pictavo {

inline constexpr const char* kReasonUnsupported = "不支持该文件格式";
inline constexpr const char* kReasonDuplicate = "已存在重复文件";
inline constexpr const char* kReasonPdfParse = "PDF解析异常";
inline constexpr const char* kReasonImageParse = "图片解析异常";
// A PDF that needs a password to be opened: what the user can do about it.
inline constexpr const char* kReasonPdfPassword = "PDF文件受密码保护，请先移除密码再添加";
// A page counter's answer for a PDF that needs a password to be opened.
inline constexpr int kPagesPasswordProtected = -1;
inline constexpr std::int32_t kCodeUnsupported = 0; // refused before the list; no code
inline constexpr std::int32_t kCodeDuplicate = -9;
inline constexpr std::int32_t kCodeUnreadable = -1;

// Appends `path` to `out` when it is a regular file, or every regular file below it, depth
// first, names in byte order, when it is a folder. A missing path or a folder that cannot be
// listed adds nothing. Links are followed, but each folder is walked once at most, so a link
// loop ends. Special files (pipes, sockets, devices) are skipped. No type filtering.
void CollectPaths(const std::string& path, std::vector<std::string>& out);

struct Rejection {
    std::int32_t code = 0;
    std::string reason;
};

class CFileList {
public:
    // The module's check of a new path: a new item, or null with `rejection` filled (e.g.
    // (-1, "PDF解析异常")). Runs on the loading worker without the list locked.
    using ItemMaker = std::function<std::unique_ptr<CFileItemBase>(const std::string& path, Rejection& rejection)>;

    // `acceptedExtensions` are compared without case; empty accepts every extension.
    CFileList(std::vector<std::string> acceptedExtensions, ItemMaker maker);
    virtual ~CFileList();
    CFileList(const CFileList&) = delete;
    CFileList& operator=(const CFileList&) = delete;

    // The extension test ("pdf" matches only the extension pdf, in any case).
    bool IsAccepted(const std::string& path) const;
    // The list's add: a listed path (exact, case-sensitive) is refused with (-9,
    // "已存在重复文件"); otherwise the maker decides. The new item is appended.
    CFileItemBase* Add(const std::string& path, Rejection& rejection);
    // The extension test, then Add: what loading does with each path.
    CFileItemBase* Intake(const std::string& path, Rejection& rejection);

    std::size_t Size() const;
    bool Empty() const { return Size() == 0; }
    CFileItemBase* At(std::size_t index) const; // null when out of range
    std::vector<CFileItemBase*> Items() const;  // display order
    bool Contains(const std::string& path) const;

    enum class RemoveResult { Removed, OutOfRange, InUse };
    // Releases the item and drops its path. An item a mission still refers to stays, and so
    // does every item while the list is held.
    RemoveResult Remove(std::size_t index);
    // Releases every item that no mission refers to (none while the list is held); true when
    // the list is empty afterwards.
    bool Clear();

    // Keeps every item in the list while the returned hold lives (it may end on any thread):
    // a run that reads the whole list, such as one PDF made of all the pictures, holds it
    // from its start until its last notice.
    std::shared_ptr<void> HoldAll() const;
    bool Held() const;
    // Exchanges two rows (the image-to-PDF order); false when out of range.
    bool Swap(std::size_t a, std::size_t b);

private:
    std::vector<std::string> accepted_;
    ItemMaker maker_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<CFileItemBase>> items_;
    std::set<std::string> paths_;
    mutable int holds_ = 0; // guarded by mutex_
};

// The list of one module's item type.
template <class Item>
class TFileList : public CFileList {
public:
    using TypedMaker = std::function<std::unique_ptr<Item>(const std::string& path, Rejection& rejection)>;

    TFileList(std::vector<std::string> acceptedExtensions, TypedMaker maker)
        : CFileList(std::move(acceptedExtensions),
                    [m = std::move(maker)](const std::string& path, Rejection& rejection)
                        -> std::unique_ptr<CFileItemBase> { return m(path, rejection); })
    {
    }

    Item* At(std::size_t index) const { return static_cast<Item*>(CFileList::At(index)); }
    std::vector<Item*> Items() const
    {
        std::vector<Item*> typed;
        for (CFileItemBase* item : CFileList::Items())
            typed.push_back(static_cast<Item*>(item));
        return typed;
    }
};

} // namespace pictavo
