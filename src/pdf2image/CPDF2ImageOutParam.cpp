/*
 * Loads and saves the PDF-to-image settings through the CFileIni base. Both constructors point the
 * base at a file and read it at once. Load and Save each select the same section before touching
 * any key, and every integer read passes through its SettingRange check.
 */
#include "pdf2image/CPDF2ImageOutParam.h"

#include "ui/settings/DataFolder.h"


namespace pictavo {

CPDF2ImageOutParam::CPDF2ImageOutParam() : CPDF2ImageOutParam(DefaultPath()) {}

CPDF2ImageOutParam::CPDF2ImageOutParam(const std::filesystem::path& iniPath)
{
    // The desktop folder is only the fallback: Load passes the current value as the default, so an
    // "outputdir" key in the file replaces it.
    outputDir = DesktopFolder();
    Open(iniPath);
    Load();
}

std::filesystem::path CPDF2ImageOutParam::DefaultPath()
{
    return DataFolder() / "module-pdf2image" / "config.ini";
}


void CPDF2ImageOutParam::Load()
{
    SetSection(kSection);
    outputDir = GetString("outputdir", outputDir);
    outputType = kOutputType.Check(GetInt(kOutputType.key, outputType));
    picFmt = kPicFmt.Check(GetInt(kPicFmt.key, picFmt));
    outputDpi = kOutputDpi.Check(GetInt(kOutputDpi.key, outputDpi));
    isLongPic = kIsLongPic.Check(GetInt(kIsLongPic.key, isLongPic));
    longPicDirection = kLongPicDirection.Check(GetInt(kLongPicDirection.key, longPicDirection));
}

bool CPDF2ImageOutParam::Save()
{
    SetSection(kSection);
    // Each write runs even after an earlier one failed, because the call sits before "&& ok". ok
    // ends false if any single write failed.
    bool ok = WriteString("outputdir", outputDir);
    ok = WriteInt(kOutputType.key, outputType) && ok;
    ok = WriteInt(kPicFmt.key, picFmt) && ok;
    ok = WriteInt(kOutputDpi.key, outputDpi) && ok;
    ok = WriteInt(kIsLongPic.key, isLongPic) && ok;
    ok = WriteInt(kLongPicDirection.key, longPicDirection) && ok;
    return ok;
}

const char* PictureExtension(int picFmt)
{
    switch (picFmt) {
    case 1:
        return "png";
    case 2:
        return "bmp";
    default:
        return "jpg";
    }
}

} // namespace pictavo
