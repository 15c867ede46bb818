#pragma once
// Where the helper and the program live, and turning the file managers' URIs into paths.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pictavo {

// The folder of the running executable; empty when it cannot be determined.
std::filesystem::path HelperFolder();

// The program next to the helper: first in the same folder (installed), then in ../app (the
// build tree). Empty when neither is an executable regular file.
std::filesystem::path FindProgram(const std::filesystem::path& helperFolder);

// The local path of a "file://" URI (host empty or "localhost"), percent-decoded to the raw
// bytes; empty for another scheme, a remote host or a broken escape.
std::optional<std::string> FileUriToPath(std::string_view uri);

// A path from the caller's command line made absolute against the caller's working folder,
// with "." components and doubled slashes dropped ("..", which may follow a link, is kept).
// An absolute path, or any path when the working folder cannot be read, is returned as given.
std::string AbsolutePath(const std::string& path);

// `text` with bytes that are not valid UTF-8 shown as \xNN, for messages.
std::string PrintablePath(std::string_view text);

bool IsValidUtf8(std::string_view text);

} // namespace pictavo
