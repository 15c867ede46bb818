#pragma once
// The compression of one listed PDF: output folder and name, the strength's Ghostscript
// parameters, the lossless pass after Ghostscript, and the rule that a result is never larger
// than its source.
#include "framework/Mission.h"
#include "pdfcompress/CPDFCompress.h"
#include "pdfcompress/CPDFCompressFileItem.h"

#include <cstdint>
#include <string>

namespace pictavo {

// The settings a mission copies when it is created.
struct PDFCompressChoice {
    std::string outputdir;          // the custom output folder
    std::int32_t outputType = 0;    // 0 beside the source, 1 `outputdir`
    std::int32_t model = 0;         // 0 levels, 1 ratio
    std::int32_t level = 1;
    std::int32_t ratio = 50;
    bool doneCreatDir = false;      // put the output into the product folder
    GsBounds bounds;                // no-progress time and memory of a Ghostscript run
};

class CPDFCompressMission : public CMissionBase {
public:
    CPDFCompressMission(CPDFCompressFileItem& item, PDFCompressChoice choice);

    // 0, or -22 when the output folder or a free name cannot be had ("输出路径错误").
    int Run() override;

    // The folder the result goes to, with a trailing '/'; empty when there is none.
    static std::string OutputFolder(const std::string& source, const PDFCompressChoice& choice);

protected:
    void OnCancel() override { compressor_.Cancel(); }
    // One progress report of the compressor (worker thread); stores the percentage.
    virtual void OnPageProgress(double percent) { OnProgress(percent); }

private:
    std::string Name(CAtomicOutput& output, const CGsFile& source, const std::string& folder);

    CPDFCompressFileItem& item_;
    const PDFCompressChoice choice_;
    CPDFCompress compressor_;
};

} // namespace pictavo
