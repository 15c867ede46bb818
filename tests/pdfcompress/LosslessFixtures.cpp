/*
 * Builds the inputs and checks for the lossless-pass tests. The PDFs are written as strings and
 * finished by rebuildXref, which sets the offsets. Tool wrappers run pdftoppm and qpdf through the
 * shell in a caller's scratch folder and read the results back as byte strings, so an empty result
 * means the tool failed. Pictures are computed from their coordinates, so every build writes the
 * same bytes and outputs can be compared.
 */
#include "pdfcompress/LosslessFixtures.h"

#include "common/TestDirs.h"
#include "common/TestPdf.h"
#include "pdfcompress/HostilePdf.h"

#include <algorithm>
#include <cstdlib>
#include <regex>

#include <zlib.h>

namespace fs = std::filesystem;

namespace pictavo::test {

namespace {

bool run(const std::string& command)
{
    // Output is silenced, and only a zero exit status counts, so a tool that cannot be found also
    // reads as a failure.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string quoted(const fs::path& path)
{
    // Single quotes keep a path with spaces as one shell word.
    return "'" + path.string() + "'";
}

// A picture with edges and gradients, the same bytes every time.
std::string rgbPicture(int side)
{
    std::string data;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // For side 64, red ramps from 0 to 251 across and blue down, while green alternates 0
            // and 200 in 8-pixel squares.
            data += static_cast<char>((x * 255) / side);
            data += static_cast<char>(((x / 8 + y / 8) % 2) * 200);
            data += static_cast<char>((y * 255) / side);
        }
    return data;
}

std::string stream(int id, const std::string& dict, const std::string& data)
{
    // /Length is the exact data size and comes after the caller's keys.
    return std::to_string(id) + " 0 obj\n<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
           data + "\nendstream\nendobj\n";
}

std::string object(int id, const std::string& body)
{
    return std::to_string(id) + " 0 obj\n" + body + "\nendobj\n";
}

} // namespace

std::string standardJpeg(const fs::path& scratch, int width, int height)
{
    fs::create_directories(scratch);
    // The JPEG is whatever pdftoppm makes of a one-page makePdf scaled to width x height;
    // -singlefile names it picture.jpg.
    writePdf(scratch / "page.pdf", makePdf(1));
    if (!run("pdftoppm -jpeg -singlefile -scale-to-x " + std::to_string(width) + " -scale-to-y " +
             std::to_string(height) + " " + quoted(scratch / "page.pdf") + " " + quoted(scratch / "picture")))
        return {};
    return readFile(scratch / "picture.jpg");
}

std::string repeatedPicturesPdf(int pages, const std::string& jpeg, int width, int height)
{
    constexpr int kSide = 64;
    const std::string picture = rgbPicture(kSide);
    // The picture is drawn 200 points square and the JPEG one point per pixel, so at 72 dpi the
    // JPEG shows at its own resolution.
    const std::string content = "q 200 0 0 200 50 500 cm /Im1 Do Q q " + std::to_string(width) + " 0 0 " +
                                std::to_string(height) + " 50 100 cm /Jp Do Q\n";
    std::string pdf = "%PDF-1.4\n" + object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        // Page i takes objects 4+4i to 7+4i (page, content, picture, JPEG); 1, 2 and 3 are the
        // catalog, the page tree and the orphan.
        const int page = 4 + i * 4;
        kids += std::to_string(page) + " 0 R ";
        pdf += object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im1 " +
                                std::to_string(page + 2) + " 0 R /Jp " + std::to_string(page + 3) +
                                " 0 R >> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
        pdf += stream(page + 1, "", content);
        pdf += stream(page + 2,
                      "/Type /XObject /Subtype /Image /Width " + std::to_string(kSide) + " /Height " +
                          std::to_string(kSide) + " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                      picture);
        pdf += stream(page + 3,
                      "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                          std::to_string(height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                      jpeg);
    }
    // The page tree is written after its kids, once they are all known; rebuildXref orders entries
    // by number, not by position.
    pdf += object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    // No page or tree refers to object 3.
    pdf += stream(3, "/Note (orphan)", std::string(20000, 'x'));
    // The stub table gives rebuildXref a place to cut, and the trailer gives it /Root.
    return rebuildXref(pdf + "xref\ntrailer\n<< /Root 1 0 R >>\n");
}

std::string predictorPdf(bool partialRow)
{
    constexpr int kWidth = 40, kHeight = 30, kRow = kWidth * 3;
    std::string rows, prior(kRow, '\0');
    for (int y = 0; y < kHeight; ++y) {
        // With /Predictor 12 each row starts with a PNG filter-type byte, and 2 selects Up.
        rows += '\2'; // Up: each byte less the one above it
        std::string row(kRow, '\0');
        for (int x = 0; x < kRow; ++x) {
            row[x] = static_cast<char>((x * 7 + y * 13) % 256);
            // The first row is taken against zeros; the char subtraction wraps modulo 256.
            rows += static_cast<char>(row[x] - prior[x]);
        }
        prior = row;
    }
    // The extra half row is 60 bytes of 0x40 under filter None, one reason /Height says kHeight +
    // 1.
    if (partialRow)
        rows += std::string(1, '\0') + std::string(kRow / 2, '\x40');
    uLongf size = compressBound(rows.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
              rows.size(), 9);
    packed.resize(size);
    std::string pdf = "%PDF-1.4\n" + object(1, "<< /Type /Catalog /Pages 2 0 R >>") +
                      object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>") +
                      object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /XObject << /Im "
                                "5 0 R >> >> /Contents 4 0 R >>") +
                      stream(4, "", "q 400 0 0 400 0 0 cm /Im Do Q") +
                      stream(5,
                             "/Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) + " /Height " +
                                 std::to_string(kHeight + 1) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 " +
                                 "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 3 /Columns " +
                                 std::to_string(kWidth) + " >>",
                             packed);
    return rebuildXref(pdf + "xref\ntrailer\n<< /Root 1 0 R >>\n");
}

std::string withMetadata(const std::string& pdf, const std::string& xmp)
{
    // The metadata stream takes the number after the highest object found.
    int last = 0;
    static const std::regex objectLine(R"((^|\n)(\d+) 0 obj)");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), objectLine); it != std::sregex_iterator(); ++it)
        last = std::max(last, std::stoi((*it)[2]));
    const int id = last + 1;
    // The text is cut just after the newline before the last xref, so the new stream follows the
    // last object.
    std::string out = pdf.substr(0, pdf.rfind("\nxref\n") + 1);
    const std::string catalog = "/Type /Catalog";
    // Only the first /Type /Catalog gains the reference; precondition: it is present.
    out.replace(out.find(catalog), catalog.size(), catalog + " /Metadata " + std::to_string(id) + " 0 R");
    out += stream(id, "/Type /Metadata /Subtype /XML", xmp);
    return rebuildXref(out + "xref\ntrailer\n<< /Root 1 0 R >>\n");
}

std::vector<std::string> renderPages(const fs::path& pdf, const fs::path& scratch, int dpi)
{
    // Each source gets its own render folder, cleared first so that files of an earlier run cannot
    // mix in.
    const fs::path dir = scratch / ("render-" + pdf.stem().string());
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (!run("pdftoppm -r " + std::to_string(dpi) + " " + quoted(pdf) + " " + quoted(dir / "p")))
        return {};
    std::vector<std::string> names = listFiles(dir); // p-1.ppm ...: padded, so sorted by page
    std::vector<std::string> pages;
    for (const std::string& name : names)
        pages.push_back(readFile(dir / name));
    fs::remove_all(dir);
    return pages;
}

std::string uncompressedText(const fs::path& pdf, const fs::path& scratch)
{
    const fs::path out = scratch / (pdf.stem().string() + "-plain.pdf");
    // --stream-data=preserve keeps stream bytes as stored while objects leave object streams, so
    // dictionaries become searchable text.
    if (!run("qpdf --object-streams=disable --stream-data=preserve " + quoted(pdf) + " " + quoted(out)))
        return {};
    std::string text = readFile(out);
    // The plain copy is removed once read.
    fs::remove(out);
    return text;
}

} // namespace pictavo::test
