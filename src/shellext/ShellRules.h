#pragma once
// Which conversions apply to a selection of files, decided by their extensions.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pictavo {

// The three fixed lists, lower case, without the dot.
const std::set<std::string, std::less<>>& PdfExtensions();
const std::set<std::string, std::less<>>& PictureExtensions();   // every format of the image catalogue
const std::set<std::string, std::less<>>& Image2PdfExtensions(); // what the image-to-PDF module takes

// The text after the last dot of the last component, ASCII lower-cased. A folder (the path
// names an existing one), a path ending in '/' and a name without a dot have none.
std::string ExtensionOf(std::string_view path);

enum class SelectionClass { None, Pdf, Picture };

struct SelectionInfo {
    SelectionClass cls = SelectionClass::None;
    bool allImage2Pdf = false; // Picture: every picture is in the image-to-PDF list
};

// PDFs only, or pictures only; anything else (a folder, another file, a mix) has no class.
SelectionInfo ClassifySelection(const std::vector<std::string>& paths);

struct CMenuEntry {
    std::string title;
    int type = 0;
    std::string icon; // icon-theme name
};

// The entries for a selection, in menu order: PDFs give "压缩PDF体积" and "PDF转图片"; pictures
// give "压缩图片体积", and "图片转PDF" when every picture is in the image-to-PDF list.
std::vector<CMenuEntry> BuildMenuItems(const std::vector<std::string>& paths);

// True when `type` is one of BuildMenuItems(paths).
bool CommandApplies(int type, const std::vector<std::string>& paths);

} // namespace pictavo
