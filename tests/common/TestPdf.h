#pragma once
// Small PDFs written by the tests themselves.
#include <filesystem>
#include <string>
#include <vector>

namespace pictavo::test {

struct PdfPage {
    double width = 595;   // points
    double height = 842;
    int imageSide = 0;    // >0: a raw, unfiltered RGB picture of imageSide² pixels covers the page
};

// Pages of the given sizes, each with a coloured band and the text "Page N".
std::string makePdf(const std::vector<PdfPage>& pages);
// `count` A4 pages.
std::string makePdf(int count);

void writePdf(const std::filesystem::path& path, const std::string& bytes);

// A PDF whose body is cut short and whose cross-reference table is gone.
std::string damagedPdf();

// Encrypts `plain` with a user password through qpdf; returns false when qpdf fails.
bool writeEncryptedPdf(const std::filesystem::path& plain, const std::filesystem::path& out,
                       const std::string& userPassword = "secret");

} // namespace pictavo::test
