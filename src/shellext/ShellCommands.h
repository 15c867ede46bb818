#pragma once
// The four conversions the file-manager menus offer, with their titles and module keys.
#include <array>
#include <string_view>

namespace pictavo {

inline constexpr int kCmdCompressPdf = 1;
inline constexpr int kCmdCompressImage = 2;
inline constexpr int kCmdPdf2Image = 3;
inline constexpr int kCmdImage2Pdf = 4;

struct ShellCommand {
    int type;
    std::string_view title;     // menu text
    std::string_view moduleKey; // first argument of the program
};

inline constexpr std::array<ShellCommand, 4> kShellCommands{{
    {kCmdCompressPdf, "压缩PDF体积", "compresspdf"},
    {kCmdCompressImage, "压缩图片体积", "compressimage"},
    {kCmdPdf2Image, "PDF转图片", "pdf2image"},
    {kCmdImage2Pdf, "图片转PDF", "image2pdf"},
}};

// Title of the parent entry of the submenu form and caption of the launcher's message boxes.
inline constexpr std::string_view kShellDisplayName = "Korvane";
// Icon-theme name of the menu entries and of the desktop entry.
inline constexpr std::string_view kShellIconName = "pictavo";
// File name of the window program, looked for next to the helper.
inline constexpr std::string_view kProgramName = "pictavo";

// The command of `type`, or null for a type outside 1 to 4.
const ShellCommand* FindShellCommand(int type);

} // namespace pictavo
