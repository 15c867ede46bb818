#pragma once
// Output folders and file naming shared by every module. Paths are UTF-8; folder paths that
// these functions return end in '/' where stated. Safe to call from any thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pictavo {

// Free space below which the output-folder check warns (100 MiB).
inline constexpr std::uint64_t kLowSpaceBytes = 104857600;
// Linux limits that take the place of the 260-character path limit.
inline constexpr std::size_t kMaxPathBytes = 4096;  // PATH_MAX, terminator included
inline constexpr std::size_t kMaxNameBytes = 255;   // NAME_MAX
// Folder made inside the output folder when "doneCreatDir" is on, and proposed on other drives.
inline constexpr const char* kProductFolder = "Korvane";

// Texts of the output-folder prompts, shown as they stand.
inline constexpr const char* kTextPromptTitle = "提示";
inline constexpr const char* kTextNotWritable = "当前路径下无法创建文件，推荐导出至";
inline constexpr const char* kTextLowSpaceProposal = "输出目录剩余空间不足，继续处理可能导致部分任务失败，推荐导出至";
inline constexpr const char* kTextLowSpaceLine1 = "输出目录剩余空间不足，继续处理可能导";
inline constexpr const char* kTextLowSpaceLine2 = "致部分任务失败";
inline constexpr const char* kTextUseProposal = "更换到推荐目录";
inline constexpr const char* kTextCancel = "取消";
inline constexpr const char* kTextContinue = "继续处理";
inline constexpr const char* kTextCancelProcessing = "取消处理";
// Shown by the caller when OpenFolder answers Failed.
inline constexpr const char* kTextFolderMissing = "该目录不存在";

// Asks the user about a problem output folder. The window and the command line implement it.
class SUIShareCustom {
public:
    enum class Choice { UseProposal, Continue, Cancel };
    virtual ~SUIShareCustom() = default;
    // The folder cannot be written; `proposal` is a folder that can. UseProposal or Cancel.
    virtual Choice NotWritable(const std::string& proposal) = 0;
    // Less than 100 MiB free. With a proposal: Continue (keep the folder), UseProposal or
    // Cancel (dialog closed). Without one (empty): Continue or Cancel.
    virtual Choice LowSpace(const std::string& proposal) = 0;
};

// Returns a usable output folder for `folder`, or empty when the batch must not start. The
// answer is `folder` itself or a proposal "<drive>/<productName>" (no trailing '/').
std::string CheckOutputFolder(const std::string& folder, const std::string& productName, SUIShareCustom& ask);
// The same with the candidate drives given (roots of file systems, in any order).
std::string CheckOutputFolder(const std::string& folder, const std::string& productName, SUIShareCustom& ask,
                              const std::vector<std::string>& driveRoots);
// The user's home and the writable local mounts, most free space first.
std::vector<std::string> ListOutputDrives();
// Bytes available to this user on the file system holding `path`; 0 when it cannot be asked.
std::uint64_t FreeSpaceOf(const std::string& path);

// Creates every missing level of `path`; true when it ends as a directory. Serialised
// process-wide. Trailing dots and spaces are kept (Linux names keep them).
bool CreateFolderTree(const std::string& path);
// A folder named `base`, or base(0), base(1)... when a file blocks the name; an existing
// folder is reused. Returns it with a trailing '/', or empty when it cannot be made.
std::string MakeFolderForName(const std::string& base);
// What a claim on one candidate name found.
enum class NameClaim { Claimed, Taken, Failed };
// Offers folder/stem.ext, then stem(1).ext ... stem(65534).ext to `claim` until one is claimed
// (returned) or a claim fails or the name would break the path limits (empty).
std::string ClaimUniqueName(const std::string& folder, const std::string& stem, const std::string& ext,
                            const std::function<NameClaim(const std::string&)>& claim);
// Reserves folder/stem.ext (or stem(n).ext, n = 1..65534) by creating it empty and
// exclusively; empty when the name would break the path limits or no free name exists. The
// caller writes over the reservation, or deletes it when the job fails.
std::string MakeUniqueFile(const std::string& folder, const std::string& stem, const std::string& ext);

// The path up to and including its last '/'; empty when there is none or no file name.
std::string FolderOf(const std::string& path);
// The file name without its extension.
std::string TitleOf(const std::string& path);
// The extension without the dot; empty when there is none.
std::string ExtensionOf(const std::string& path);
// The text after the last '/'.
std::string FileNameOf(const std::string& path);
// Size in bytes of a regular file; 0 when it is missing or not a file.
std::uint64_t FileSizeOf(const std::string& path);
// "1.5 KB" style: one tenth digit, units B, KB, MB, GB (GB is the largest).
std::string FormatFileSize(std::uint64_t bytes);

// Removes the folder and everything below it (links are removed, not followed).
// False when the folder cannot be listed.
bool DeleteFolderTree(const std::string& folder);
// Deletes the non-folder entries of `folder` whose names begin with "magick-".
void CleanMagickTemp(const std::string& folder);

// A folder only this user can enter: made with mode 0700 when missing (its parent must exist
// or be creatable); an existing one must be a real folder (no link) owned by this user, and
// is narrowed to 0700. False when no such folder can be had.
bool EnsurePrivateFolder(const std::string& dir);

// Folders of their own for the processes that share one folder (the data folder's "temp"):
// "<pid>-<16 letters and digits>", mode 0700. This process's folder in `shared`, made on first
// use (folders of processes that are gone are removed then) and removed when the process
// exits; `shared` must be a real folder owned by this user. Empty when it cannot be had.
std::string ProcessTempFolder(const std::string& shared);
// Removes this process's folder in `shared`, with its contents.
void RemoveProcessTempFolder(const std::string& shared);
// Removes the folders in `shared` that processes now gone left behind: named as above, real
// folders owned by this user, of a process that no longer runs, unchanged for `minAgeSeconds`.
void RemoveStaleProcessFolders(const std::string& shared, std::int64_t minAgeSeconds);
// What closing the window clears from `shared`: its loose files and links, this process's
// folder and stale ones. Folders of processes that still run stay, whatever they hold.
void ClearSharedTempFolder(const std::string& shared);

} // namespace pictavo
