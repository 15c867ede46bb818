/*
 * Builds PDFs for the page-count and compression tests as plain strings. pdfClaimingPages and
 * repeatedBranchPdf write or edit object text and then hand it to rebuildXref, which recomputes
 * every object's byte offset and writes a fresh table and trailer. pdfWithBareRoot edits only the
 * trailer and keeps the old table. slowPagePdf writes its own table while it appends objects.
 */
#include "pdfcompress/HostilePdf.h"

#include "common/TestPdf.h"

#include <zlib.h>

#include <cstdio>
#include <map>
#include <regex>

namespace pictavo::test {

namespace {

std::string xrefLine(std::size_t offset)
{
    char line[24];
    // Each entry is exactly 20 bytes: a 10-digit offset, space, generation 00000, space, n, space,
    // newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    return line;
}

void replaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    std::size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
}

} // namespace

std::string rebuildXref(const std::string& pdf)
{
    // The last xref keyword and everything after it, the old table and trailer, are dropped.
    std::string body = pdf.substr(0, pdf.rfind("xref\n"));
    std::map<int, std::size_t> offsets;
    // Only "N 0 obj" at the start of the text or of a line counts, so references like "5 0 R" do
    // not; position(2) is where the number begins, past the newline.
    static const std::regex object(R"((^|\n)(\d+) 0 obj)");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), object); it != std::sregex_iterator(); ++it)
        offsets[std::stoi((*it)[2])] = static_cast<std::size_t>(it->position(2));
    // Precondition: the body holds at least one object, since rbegin is read from the map.
    int size = offsets.rbegin()->first + 1;
    std::string out = body + "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    for (int id = 1; id < size; ++id)
        out += xrefLine(offsets.count(id) ? offsets[id] : 0);
    std::smatch root;
    // The catalog number comes from the first /Root reference in the input, which may be the old
    // trailer's.
    std::regex_search(pdf, root, std::regex(R"(/Root (\d+) 0 R)"));
    out += "trailer\n<< /Size " + std::to_string(size) + " /Root " + root[1].str() + " 0 R >>\nstartxref\n" +
           std::to_string(body.size()) + "\n%%EOF\n";
    return out;
}

std::string pdfClaimingPages(const std::string& count)
{
    std::string pdf = makePdf(3);
    // The trailing space keeps the match to a whole 3; count is pasted in as text, so it need not
    // be a number.
    replaceOnce(pdf, "/Count 3 ", "/Count " + count + " ");
    return rebuildXref(pdf);
}

std::string repeatedBranchPdf(int depth)
{
    // 1 catalog, 2..depth+2 page-tree nodes, then the page and its content.
    const int leaf = depth + 3;
    std::string pdf = "%PDF-1.4\n";
    auto object = [&](int id, const std::string& body) {
        pdf += std::to_string(id) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Node 2+d lists node 3+d twice. For depth 1: node 2 claims 4 pages, node 3 claims 2, and the
    // leaf is object 4.
    for (int d = 0; d <= depth; ++d) {
        int id = 2 + d;
        std::string parent = d == 0 ? "" : "/Parent " + std::to_string(id - 1) + " 0 R ";
        std::string kid = std::to_string(id + 1) + " 0 R ";
        object(id, "<< /Type /Pages " + parent + "/Kids [" + kid + kid + "] /Count " +
                       std::to_string(1ull << (depth - d + 1)) + " >>");
    }
    object(leaf, "<< /Type /Page /Parent " + std::to_string(leaf - 1) + " 0 R /MediaBox [0 0 200 200] /Contents " +
                     std::to_string(leaf + 1) + " 0 R >>");
    const std::string content = "0 0 1 rg 10 10 100 100 re f";
    object(leaf + 1, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    return rebuildXref(pdf + "xref\ntrailer << /Root 1 0 R >>");
}

std::string pdfWithBareRoot()
{
    std::string pdf = makePdf(3);
    // The trailer comes after the table, so object offsets and startxref stay valid without a
    // rebuild.
    replaceOnce(pdf, "/Root 1 0 R", "/Root 1");
    return pdf;
}

std::string slowPagePdf(int segments)
{
    std::string block;
    for (int i = 0; i < 1000; ++i) {
        // Segments fall in x 50..549 and y 50..749 of the 595 x 842 page, each 3 by 2 points.
        const int x = (i * 37) % 500 + 50, y = (i * 91) % 700 + 50;
        block += std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x + 3) + " " +
                 std::to_string(y + 2) + " l S\n";
    }
    std::string content = "0.1 w\n";
    // Integer division drops any remainder: 2500 segments give 2 blocks, 2000 lines.
    content.reserve(block.size() * static_cast<std::size_t>(segments / 1000) + 8);
    for (int i = 0; i < segments / 1000; ++i)
        content += block;
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(content.data()),
              static_cast<uLong>(content.size()), Z_BEST_SPEED);
    packed.resize(size);
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream"};
    std::string pdf = "%PDF-1.4\n";
    std::string xref = "xref\n0 5\n0000000000 65535 f \n";
    for (int id = 1; id <= 4; ++id) {
        // The offset is taken before the object is appended, so it is where "N 0 obj" begins.
        xref += xrefLine(pdf.size());
        pdf += std::to_string(id) + " 0 obj\n" + objects[id - 1] + "\nendobj\n";
    }
    return pdf + xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(pdf.size()) + "\n%%EOF\n";
}

} // namespace pictavo::test
