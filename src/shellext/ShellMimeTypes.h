#pragma once
// MIME types for the file managers and launchers that match files by type instead of by name.
// The types are those of the shared MIME database (Debian 12) for the extensions of the rules.
#include <string>
#include <string_view>
#include <vector>

namespace pictavo {

struct ExtensionMime {
    std::string_view ext;
    std::string_view mime;
};

// The type of each listed extension that the database knows; the others are absent.
const std::vector<ExtensionMime>& ExtensionMimeTypes();

// Types that inherit from a type we list, in the database; type matching takes them in too.
const std::vector<ExtensionMime>& KnownSubtypes(); // ext = parent type, mime = subtype

struct MimeFilter {
    std::vector<std::string> include; // in the order of the extension lists
    std::vector<std::string> exclude; // subtypes of `include` that the rules do not take
};

// The filter for the files of command `type`: PDFs for 1 and 3, the pictures for 2, the
// image-to-PDF pictures for 4.
MimeFilter MimeFilterForCommand(int type);

// The types a desktop entry registers: the PDF type and the picture types under "image/".
std::vector<std::string> DesktopEntryMimeTypes();

} // namespace pictavo
