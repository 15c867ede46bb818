#pragma once
// Hand-off files: the file-manager menus write the selected paths into a file in the data
// folder's "temp" folder and start the program with its name; the program reads and deletes it.
//
// The name is 16 letters and digits. Each line is the Base64 text of the path's UTF-16LE code
// units plus one NUL unit, followed by CR LF. Names are checked before anything is read or
// deleted: only a regular file of this user directly in the temp folder is touched, and no link
// is followed.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pictavo {

inline constexpr std::size_t kHandOffNameLength = 16;
// Paths longer than this many UTF-16 units are refused as unsupported.
inline constexpr std::size_t kHandOffMaxPathUnits = 200;

inline constexpr const char* kReasonUnsupportedFormat = "不支持该文件格式";
inline constexpr const char* kReasonDuplicateFile = "已存在重复文件";
// Failed-files dialog after a hand-off; %d is HandOffContents::RejectedCount().
inline constexpr const char* kHandOffFailedMessage = "%d 个文件导入失败，请检查失败原因";
// A path that is not valid UTF-8 cannot be written as UTF-16LE.
inline constexpr const char* kReasonPathEncoding = "文件路径编码无效";

// DataFolder()/temp.
std::filesystem::path HandOffFolder();
// Creates the temp folder (and the data folder) when missing, with mode 0700; an existing one
// is narrowed to 0700. False when it cannot be made, or is a link or another user's folder.
bool EnsureHandOffFolder();
// Exactly 16 ASCII letters and digits.
bool IsHandOffName(std::string_view name);

struct HandOffGroup {
    std::string reason; // kReasonUnsupportedFormat or kReasonDuplicateFile
    std::vector<std::string> paths;
};

struct HandOffContents {
    std::vector<std::string> paths; // accepted, in file order
    // Only groups that have paths: first the unsupported ones, then the duplicates.
    std::vector<HandOffGroup> rejected;

    std::size_t RejectedCount() const;
    // True when a path was refused; the window then lists `rejected` in the failed-files dialog.
    bool NeedsReport() const { return !rejected.empty(); }
};

// Reads the hand-off file `name` and deletes it (also when it could not be opened). A name
// that fails IsHandOffName, a missing file, a link, a folder or another user's file give an
// empty result and nothing is deleted. Lines that do not decode are skipped.
HandOffContents ReadHandOffFile(const std::string& name);
// Deletes the hand-off file `name` under the same checks; true when it was deleted.
bool DeleteHandOffFile(const std::string& name);

enum class HandOffWriteStatus {
    Ok,
    BadPath,      // a path is not valid UTF-8 or holds a NUL: nothing was written
    FolderFailed, // the temp folder cannot be made
    FileFailed,   // the file cannot be written (nothing is left behind)
};

struct HandOffWriteResult {
    HandOffWriteStatus status = HandOffWriteStatus::FileFailed;
    std::string name;        // Ok: the new file's name in HandOffFolder()
    std::string error;       // otherwise: the reason
    std::string refusedPath; // BadPath: the path, as given
    bool ok() const { return status == HandOffWriteStatus::Ok; }
};

// Writes a new hand-off file with one line per path, in order, under a fresh random name
// from the system's cryptographic random source.
HandOffWriteResult WriteHandOffFile(const std::vector<std::string>& paths);

// One line without its line end; empty when the path is not valid UTF-8 or holds a NUL.
std::string EncodeHandOffLine(std::string_view path);
// The path of one line (a trailing CR is ignored); empty when the line does not decode to a
// non-empty, NUL-terminated UTF-16LE text.
std::string DecodeHandOffLine(std::string_view line);

} // namespace pictavo
