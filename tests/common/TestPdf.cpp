/*
 * Builds small PDF files in memory for tests. makePdf reserves object numbers through PdfWriter,
 * writes each page's optional picture stream, content stream and page object, then the font, page
 * tree and catalog. finish then appends the cross-reference table and trailer, which point at the
 * byte offsets recorded as each object was written. Other helpers save bytes to disk, cut a PDF
 * short, or pass a written file to the qpdf command line.
 */
#include "common/TestPdf.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pictavo::test {

namespace {

// Formats PDF operands with two decimals, so 595 becomes "595.00" and 842/4 becomes "210.50".
std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Deterministic noise so that a compressor has something to shrink but not trivially.
std::string rgbNoise(int side)
{
    // Three bytes per pixel, row by row: red rises with x, green rises with y, and blue takes six
    // bits of a linear congruential sequence that always starts from the same seed, so equal sides
    // give equal bytes.
    std::string data(static_cast<size_t>(side) * side * 3, '\0');
    unsigned state = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            state = state * 1103515245u + 12345u;
            size_t i = (static_cast<size_t>(y) * side + x) * 3;
            data[i] = static_cast<char>((x * 255) / side);
            data[i + 1] = static_cast<char>((y * 255) / side);
            data[i + 2] = static_cast<char>((state >> 16) & 0x3f);
        }
    return data;
}

// Object ids are 1-based positions in offsets_, so after reserve the objects can be written in any
// order; each recorded offset is the byte where that object's "N 0 obj" line starts.
class PdfWriter {
public:
    int reserve() { offsets_.push_back(0); return static_cast<int>(offsets_.size()); }
    void object(int id, const std::string& body)
    {
        offsets_[id - 1] = out_.size();
        out_ += std::to_string(id) + " 0 obj\n" + body + "\nendobj\n";
    }
    void stream(int id, const std::string& dict, const std::string& data)
    {
        object(id, "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                       "\nendstream");
    }
    // The subsection starts at 0 and holds the free entry plus one entry per reserved id, so three
    // reserved ids give "0 4" and /Size 4; offsets are padded to ten digits, and startxref points
    // at the xref keyword.
    std::string finish(int root)
    {
        size_t xref = out_.size();
        out_ += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
        for (size_t off : offsets_) {
            char line[24];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
            out_ += line;
        }
        out_ += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " +
                std::to_string(root) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out_;
    }

private:
    // Offsets are measured from the start of out_, so the header must be its first bytes.
    std::string out_ = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets_;
};

} // namespace

std::string makePdf(const std::vector<PdfPage>& pages)
{
    PdfWriter w;
    // The catalog, page tree and font are reserved first so pages can refer to them, and they are
    // written last, once the kids list is complete.
    int catalog = w.reserve();
    int pagesId = w.reserve();
    int font = w.reserve();
    std::string kids;
    std::vector<int> pageIds;
    for (size_t i = 0; i < pages.size(); ++i) {
        const PdfPage& p = pages[i];
        int pageId = w.reserve();
        int contentId = w.reserve();
        int imageId = p.imageSide > 0 ? w.reserve() : 0;
        kids += std::to_string(pageId) + " 0 R ";
        std::string resources = "/Font << /F1 " + std::to_string(font) + " 0 R >>";
        std::string content;
        if (imageId) {
            resources += " /XObject << /Im1 " + std::to_string(imageId) + " 0 R >>";
            // The cm matrix scales the unit square to the page size, so the picture covers the
            // whole page whatever its pixel count.
            content += "q " + number(p.width) + " 0 0 " + number(p.height) + " 0 0 cm /Im1 Do Q\n";
            w.stream(imageId,
                     "/Type /XObject /Subtype /Image /Width " + std::to_string(p.imageSide) + " /Height " +
                         std::to_string(p.imageSide) + " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                     rgbNoise(p.imageSide));
        }
        // The band's red cycles 0.8, 0.4, 0.1 by page index; the band sits at 20,20 and spans a
        // third of the width and a quarter of the height.
        double band = (i % 3 == 0) ? 0.8 : (i % 3 == 1 ? 0.4 : 0.1);
        content += number(band) + " 0.3 0.6 rg 20 20 " + number(p.width / 3) + " " + number(p.height / 4) +
                   " re f\n";
        content += "BT /F1 24 Tf 0 0 0 rg 40 " + number(p.height - 60) + " Td (Page " +
                   std::to_string(i + 1) + ") Tj ET\n";
        w.stream(contentId, "", content);
        w.object(pageId, "<< /Type /Page /Parent " + std::to_string(pagesId) + " 0 R /MediaBox [0 0 " +
                             number(p.width) + " " + number(p.height) + "] /Resources << " + resources +
                             " >> /Contents " + std::to_string(contentId) + " 0 R >>");
    }
    w.object(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    w.object(pagesId, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    w.object(catalog, "<< /Type /Catalog /Pages " + std::to_string(pagesId) + " 0 R >>");
    return w.finish(catalog);
}

std::string makePdf(int count)
{
    return makePdf(std::vector<PdfPage>(static_cast<size_t>(count)));
}

void writePdf(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string damagedPdf()
{
    // finish appends the cross-reference table and trailer last, so keeping only the first third
    // drops both along with part of the bodies.
    std::string full = makePdf(3);
    return full.substr(0, full.size() / 3);
}

bool writeEncryptedPdf(const std::filesystem::path& plain, const std::filesystem::path& out,
                       const std::string& userPassword)
{
    // Uses a fixed owner password and a 256-bit key, and silences all output; any nonzero exit
    // status, including a missing qpdf, gives false.
    std::string cmd = "qpdf --encrypt '" + userPassword + "' owner 256 -- '" + plain.string() + "' '" +
                      out.string() + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

} // namespace pictavo::test
