#pragma once
// Output folders and file naming shared by every module. Paths are UTF-8; folder paths that
// these functions return end in '/'. Safe to call from any thread.
#include <cstdint>
#include <string>

namespace pictavo {

// Free space below which the output-folder check warns (100 MiB).
inline constexpr std::uint64_t kLowSpaceBytes = 104857600;
// Linux limits that take the place of the 260-character path limit.
inline constexpr std::size_t kMaxPathBytes = 4096;  // PATH_MAX, terminator included
inline constexpr std::size_t kMaxNameBytes = 255;   // NAME_MAX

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

// Returns a usable output folder for `folder`, or empty when the batch must not start.
std::string CheckOutputFolder(const std::string& folder, const std::string& productName, SUIShareCustom& ask);

bool CreateFolderTree(const std::string& path);
std::string MakeFolderForName(const std::string& base);
// Reserves folder/stem.ext (or stem(n).ext) by creating it empty and exclusively; empty on failure.
std::string MakeUniqueFile(const std::string& folder, const std::string& stem, const std::string& ext);

std::string FolderOf(const std::string& path);
std::string TitleOf(const std::string& path);
std::string ExtensionOf(const std::string& path);
std::uint64_t FileSizeOf(const std::string& path);
std::string FormatFileSize(std::uint64_t bytes);

bool DeleteFolderTree(const std::string& folder);
void CleanMagickTemp(const std::string& folder);

// Shows the file selected in the desktop's file manager; false when nothing could be started.
bool RevealInExplorer(const std::string& path);
// Opens an existing folder; a missing one is created (and not opened). False when it could
// not be created: the caller shows "该目录不存在".
bool OpenFolder(const std::string& path);

} // namespace pictavo
