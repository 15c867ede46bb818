#pragma once
// Whole-file reads and crash-safe replacement of small files.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pictavo {

// The file's bytes; empty optional when it cannot be read (missing included).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Writes `bytes` to a temporary file beside `path` and renames it over `path`, so that a crash
// leaves either the old or the new content. A link is replaced at its target. The file keeps
// its permissions; a new one gets 0600. Missing parent folders are created.
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes);

// Writes all of `bytes` to the open file `fd` (again after an interruption); false on an error.
bool WriteAllTo(int fd, std::string_view bytes);

} // namespace pictavo
