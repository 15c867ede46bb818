/*
 * Loads and saves the compression settings through CFileIni under one section. The constructor
 * sets the desktop as the folder default, opens the file and loads it, so a missing key keeps the
 * member's current value.
 */
#include "pdfcompress/CPDFOutParam.h"

#include "ui/settings/DataFolder.h"

namespace pictavo {

CPDFOutParam::CPDFOutParam() : CPDFOutParam(DefaultPath()) {}

CPDFOutParam::CPDFOutParam(const std::filesystem::path& iniPath)
{
    outputdir = DesktopFolder();
    Open(iniPath);
    Load();
}

std::filesystem::path CPDFOutParam::DefaultPath()
{
    return DataFolder() / "module-pdf" / "config.ini";
}

void CPDFOutParam::Load()
{
    SetSection(kSection);
    outputdir = GetString("outputdir", outputdir);
    // Check turns an out-of-range value into the range's default; for example, a stored ratio of
    // 150 loads as 50.
    outputType = kOutputType.Check(GetInt(kOutputType.key, outputType));
    model = kModel.Check(GetInt(kModel.key, model));
    level = kLevel.Check(GetInt(kLevel.key, level));
    ratio = kRatio.Check(GetInt(kRatio.key, ratio));
    gsNoProgressSeconds = kNoProgress.Check(GetInt(kNoProgress.key, gsNoProgressSeconds));
    gsMemoryMiB = kMemory.Check(GetInt(kMemory.key, gsMemoryMiB));
}

bool CPDFOutParam::Save()
{
    SetSection(kSection);
    bool ok = WriteString("outputdir", outputdir);
    // The write comes before `&& ok`, so every key is still written after an earlier failure, and
    // ok becomes false if any write fails.
    ok = WriteInt(kOutputType.key, outputType) && ok;
    ok = WriteInt(kModel.key, model) && ok;
    ok = WriteInt(kLevel.key, level) && ok;
    ok = WriteInt(kRatio.key, ratio) && ok;
    ok = WriteInt(kNoProgress.key, gsNoProgressSeconds) && ok;
    ok = WriteInt(kMemory.key, gsMemoryMiB) && ok;
    return ok;
}

} // namespace pictavo
