#pragma once
// Converts one listed PDF into pictures on the module's worker.
#include "framework/Mission.h"
#include "pdf2image/CPDF2ImageConverter.h"
#include "pdf2image/CPDF2ImageFileItem.h"

#include <optional>
#include <string>
#include <vector>

namespace pictavo {

// Error of an output folder that cannot be made (stored untranslated).
inline constexpr const char* kTextOutputFolderError = "输出路径错误";
inline constexpr std::int32_t kErrorOutputFolder = -3;
inline constexpr int kRunOutputFolderError = -22;

// The settings a mission copies when it is created, so that later changes leave queued work alone.
struct CPDF2ImageMissionOptions {
    std::string outputDir;       // used with output type 1
    int outputType = 0;          // 0 beside the source, 1 outputDir
    int picFmt = 0;              // 0 JPG, 1 PNG, 2 BMP
    int dpi = 192;
    bool longPicture = false;
    int longPicDirection = 2;    // 1 left to right, 2 top to bottom
    // The product subfolder; unset: the global "doneCreatDir" as it is when Run starts.
    std::optional<bool> doneCreatDir;
};

class CPDF2ImageMission : public CMissionBase {
public:
    CPDF2ImageMission(CPDF2ImageFileItem& item, CPDF2ImageMissionOptions options);

    // 0 on every path that reaches the converter; -22 when the output folder cannot be made.
    int Run() override;

    // The folder Run writes into for `item` (with a trailing '/'), as Run builds it.
    static std::string OutputFolderFor(const CPDF2ImageFileItem& item, const CPDF2ImageMissionOptions& options,
                                       bool doneCreatDir);
    // The page-range text Run hands to the converter.
    static std::string PageRangeFor(const CPDF2ImageFileItem& item);

protected:
    void OnCancel() override { converter_.Cancel(); }

private:
    // Creates the missing levels of `folder`, remembering this file's own folder of pages when
    // it is new.
    bool MakeFolder(const std::string& folder);
    // Removes this file's own folder when this run made it and it is empty.
    void RemoveOwnFolder();

    CPDF2ImageFileItem& item_;
    CPDF2ImageConverter converter_;
    CPDF2ImageMissionOptions options_;
    std::string ownFolder_;
};

} // namespace pictavo
