#pragma once
// The conversion of one listed picture into its own PDF, or, in single-PDF mode, of the whole
// list (in its current order) into one PDF named after the first picture with "_合并".
#include "framework/Mission.h"
#include "image2pdf/CImage2PDFFileItem.h"
#include "image2pdf/CImg2PdfScript.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pictavo {

inline constexpr const char* kTextImage2PDFOutputError = "输出路径错误";
inline constexpr std::int32_t kCodeImage2PDFOutputError = -3;
// Added to the first picture's title to name the merged PDF.
inline constexpr const char* kMergedSuffix = "_合并";

// The settings a mission copies when it is created.
struct Image2PDFChoice {
    std::string outputdir;            // the custom output folder
    std::int32_t outputType = 0;      // 0 beside the picture, 1 `outputdir`
    std::int32_t iscompressimage = 0;
    std::int32_t isuniformwidth = 0;
    std::int32_t isoutputsinglepdf = 0;
    bool doneCreatDir = false;        // put the output into the product folder
    std::int32_t optionFlag = 1;      // the imaging engine's option-off flag
};

class CImage2PDFMission : public CMissionBase {
public:
    // `list` gives the pictures of single-PDF mode; it must outlive the mission, and its items
    // must not be released while the mission runs.
    CImage2PDFMission(CImage2PDFFileItem& item, Image2PDFChoice choice, const CImage2PDFList* list,
                      Img2PdfLocations locations);

    // 0, or -22 when the output folder or a free name cannot be had ("输出路径错误", code -3).
    int Run() override;

    // The folder the PDF goes to, with a trailing '/'; empty when there is none.
    static std::string OutputFolder(const std::string& source, const Image2PDFChoice& choice);

protected:
    void OnCancel() override { runner_.Cancel(); }

private:
    bool Single() const { return choice_.isoutputsinglepdf != 0; }
    std::vector<CImage2PDFFileItem*> InvolvedItems() const;
    // The PDF's name without ".pdf": the item's title, or the first listed title + "_合并".
    std::string Stem() const;
    void StartInvolved(const std::string& output);
    void OnRunnerProgress(double percent, int index);
    void OnRunnerError(std::int32_t code, const std::string& message);
    // The other items of a merged PDF follow the mission's own item.
    void FinishOthers(RunEnd end);

    CImage2PDFFileItem& item_;
    const Image2PDFChoice choice_;
    const CImage2PDFList* list_;
    CImg2PdfScript runner_;
    std::vector<CImage2PDFFileItem*> involved_; // set before the runner starts
};

} // namespace pictavo
