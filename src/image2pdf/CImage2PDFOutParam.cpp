/*
 * Loads and saves the image-to-PDF settings in an ini file through CFileIni. The constructor sets
 * the desktop as the output folder before loading, so a missing key keeps that folder. Load reads
 * each key with the current value as fallback and range-checks the integers. Save writes every key
 * and reports whether all writes succeeded.
 */
#include "image2pdf/CImage2PDFOutParam.h"

#include "ui/settings/DataFolder.h"


namespace pictavo {

CImage2PDFOutParam::CImage2PDFOutParam() : CImage2PDFOutParam(DefaultPath()) {}

CImage2PDFOutParam::CImage2PDFOutParam(const std::filesystem::path& iniPath)
{
    // Set before Load: GetString falls back to this value when the file has no "outputdir".
    outputdir = DesktopFolder();
    Open(iniPath);
    Load();
}

std::filesystem::path CImage2PDFOutParam::DefaultPath()
{
    return DataFolder() / "module-image2pdf" / "config.ini";
}


void CImage2PDFOutParam::Load()
{
    SetSection(kSection);
    outputdir = GetString("outputdir", outputdir);
    // Check returns the range's default for a value outside 0..1, so a stored 5 loads as 0.
    outputType = kOutputType.Check(GetInt(kOutputType.key, outputType));
    iscompressimage = kIsCompressImage.Check(GetInt(kIsCompressImage.key, iscompressimage));
    isuniformwidth = kIsUniformWidth.Check(GetInt(kIsUniformWidth.key, isuniformwidth));
    isoutputsinglepdf = kIsOutputSinglePdf.Check(GetInt(kIsOutputSinglePdf.key, isoutputsinglepdf));
}

bool CImage2PDFOutParam::Save()
{
    SetSection(kSection);
    bool ok = WriteString("outputdir", outputdir);
    // The write comes before `&& ok`, so each key is still written after an earlier failure.
    ok = WriteInt(kOutputType.key, outputType) && ok;
    ok = WriteInt(kIsCompressImage.key, iscompressimage) && ok;
    ok = WriteInt(kIsUniformWidth.key, isuniformwidth) && ok;
    ok = WriteInt(kIsOutputSinglePdf.key, isoutputsinglepdf) && ok;
    return ok;
}

} // namespace pictavo
