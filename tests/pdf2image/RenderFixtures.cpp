/*
 * Builds small PDF files in memory as test inputs: pages drawn with busy or slow content, fonts
 * embedded in different places, pictures under a chosen filter, a picture shared through the page
 * tree, and a JPEG whose header claims a size it does not hold. A private Writer assembles each
 * file. A builder first reserves every object number, so objects can refer to each other before
 * they are written. It then writes each object in any order, and Finish appends the
 * cross-reference table and trailer from the offsets that were recorded. Content streams are
 * compressed with zlib, and numbers are printed with three decimals.
 */
#include "RenderFixtures.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pictavo::test {

namespace {

// A fixed three-decimal format never uses exponent notation, which PDF numbers do not allow.
std::string Num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

std::string Deflate(const std::string& data)
{
    // compressBound gives the worst-case compressed size, so the buffer fits any input. After
    // compress2, size holds the real length and the string is cut to it. A failure throws rather
    // than leaving a stream whose length is wrong.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), 6) != Z_OK)
        throw std::runtime_error("deflate");
    out.resize(size);
    return out;
}

// An 8 × 8 RGB picture of colour steps, hex-encoded.
std::string PictureHex()
{
    std::string hex;
    const char* digits = "0123456789abcdef";
    // Each pixel gives three components, x·32, y·32 and (x xor y)·32, all at most 224, so each
    // fits two hex digits. Pixel (3,5) gives 60, a0 and c0.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int v : {x * 32, y * 32, (x ^ y) * 32}) {
                hex += digits[(v >> 4) & 15];
                hex += digits[v & 15];
            }
    // The closing ">" marks the end of the hex data for the ASCIIHex filter.
    return hex + ">";
}

// Object numbers are handed out by Reserve before the objects are written, so a body may refer to
// an object that comes later in the file.
class Writer {
public:
    int Reserve()
    {
        // Numbers start at 1 because entry 0 of the table is the free head. The offset stays 0
        // until Object writes that object.
        offsets_.push_back(0);
        return static_cast<int>(offsets_.size());
    }
    void Object(int id, const std::string& body)
    {
        // Records where this object starts. The id must come from Reserve, and an id that is never
        // written keeps offset 0 in the table.
        offsets_[static_cast<size_t>(id - 1)] = out_.size();
        out_ += std::to_string(id) + " 0 obj\n" + body + "\nendobj\n";
    }
    void Stream(int id, const std::string& dict, const std::string& data)
    {
        // /Length is the exact byte count of the data, which may be binary output from Deflate.
        Object(id, "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }
    std::string Finish(int root)
    {
        size_t xref = out_.size();
        // Each table entry is 20 bytes: a ten-digit offset, the generation, the type and a
        // two-byte line end. The count covers entry 0 plus every reserved object.
        out_ += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
        for (size_t off : offsets_) {
            char line[24];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
            out_ += line;
        }
        out_ += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " + std::to_string(root) +
                " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out_;
    }

private:
    // Offsets recorded by Object are counted from the first byte of this header.
    std::string out_ = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets_;
};

} // namespace

std::string BusyContent(double w, double h)
{
    std::string c;
    // Text: three fonts, sizes from 5 to 24 points, lines on and off whole points.
    const char* fonts[] = {"/F1", "/F2", "/F3"};
    double y = h - 40;
    // Lines run down from 40 points below the top while they stay above 45% of the height. The
    // step adds i mod 4 to 9.37, so lines fall both on and off whole points. Sizes 5 + (i·7) mod
    // 20 cycle through 5 to 24: 5, 12, 19, 6, and so on.
    for (int i = 0; y > h * 0.45; ++i, y -= 9.37 + (i % 4)) {
        double size = 5 + (i * 7) % 20;
        c += "BT " + std::string(fonts[i % 3]) + " " + Num(size) + " Tf " + Num(30 + (i % 5) * 0.33) + " " + Num(y) +
             " Td (The quick brown fox jumps over the lazy dog 0123456789 fi fl) Tj ET\n";
    }
    // Hairlines and thin strokes at angles, a dashed line, curves.
    for (int i = 0; i < 12; ++i)
        c += Num(0.1 + i * 0.2) + " w " + Num(30 + i * 15) + " " + Num(h * 0.4) + " m " + Num(60 + i * 23.5) + " " +
             Num(h * 0.2 + i * 3.1) + " l S\n";
    // "[] 0 d" resets the dash so the curve drawn next is solid.
    c += "[4 2] 0 d 1.5 w 30 " + Num(h * 0.43) + " m " + Num(w - 30) + " " + Num(h * 0.44) + " l S [] 0 d\n";
    c += "0.8 w 0 0.4 0.8 RG " + Num(w * 0.6) + " " + Num(h * 0.3) + " m " + Num(w * 0.6) + " " + Num(h * 0.38) + " " +
         Num(w * 0.9) + " " + Num(h * 0.38) + " " + Num(w * 0.9) + " " + Num(h * 0.3) + " c S 0 G\n";
    // Filled shapes, one half transparent over the others.
    c += "0.9 0.2 0.1 rg 40 " + Num(h * 0.1) + " 120.5 60.25 re f\n";
    // GS1 in the shared resources sets the fill alpha to 0.5, so this blue rectangle half covers
    // the red one.
    c += "/GS1 gs 0.1 0.3 0.9 rg 100 " + Num(h * 0.12) + " 90 70 re f\n";
    // A gradient under a clip, and a small picture scaled up.
    c += "q " + Num(w * 0.55) + " " + Num(h * 0.05) + " 150 80 re W n /Sh1 sh Q\n";
    // The cm matrix scales the 8 × 8 inline picture to 100 × 60 points, and /AHx matches the hex
    // text from PictureHex.
    c += "q 100 0 0 60 " + Num(w * 0.3) + " " + Num(h * 0.25) +
         " cm BI /W 8 /H 8 /BPC 8 /CS /RGB /F /AHx ID\n" + PictureHex() + "\nEI Q\n";
    return c;
}

// Repeats a filled curve ops times, so the drawing work grows with ops. The grey level is (i mod
// 7)/7, and positions wrap through the moduli: i = 10 gives x 390 and y 550.
std::string SlowContent(int ops)
{
    std::string c;
    for (int i = 0; i < ops; ++i) {
        double x = 20 + (i * 37) % 500;
        double y = 20 + (i * 53) % 760;
        c += Num((i % 7) / 7.0) + " g " + Num(x) + " " + Num(y) + " m " + Num(x + 30) + " " + Num(y + 40) + " " +
             Num(x + 60) + " " + Num(y - 40) + " " + Num(x + 90) + " " + Num(y) + " c f\n";
    }
    return c;
}

std::string DrawnPdf(const std::vector<DrawnPage>& pages)
{
    // Objects 1 to 3 are the catalog, the page tree and one resource dictionary shared by every
    // page. Each page then takes a number for itself and one for its content.
    Writer w;
    int catalog = w.Reserve();
    int pagesId = w.Reserve();
    int resources = w.Reserve();
    std::string kids;
    std::vector<int> ids;
    for (const DrawnPage& p : pages) {
        int pageId = w.Reserve();
        int contentId = w.Reserve();
        ids.push_back(pageId);
        kids += std::to_string(pageId) + " 0 R ";
        std::string box = "[0 0 " + Num(p.width) + " " + Num(p.height) + "]";
        // The crop box is inset by cropInset on all four sides of the media box.
        std::string crop = "[" + Num(p.cropInset) + " " + Num(p.cropInset) + " " + Num(p.width - p.cropInset) + " " +
                           Num(p.height - p.cropInset) + "]";
        w.Object(pageId, "<< /Type /Page /Parent " + std::to_string(pagesId) + " 0 R /MediaBox " + box +
                             " /CropBox " + crop + " /Rotate " + std::to_string(p.rotate) + " /Resources " +
                             std::to_string(resources) + " 0 R /Contents " + std::to_string(contentId) + " 0 R >>");
        // A page given no content is drawn with BusyContent, sized to that page.
        std::string content = p.content.empty() ? BusyContent(p.width, p.height) : p.content;
        w.Stream(contentId, "/Filter /FlateDecode", Deflate(content));
    }
    w.Object(catalog, "<< /Type /Catalog /Pages " + std::to_string(pagesId) + " 0 R >>");
    w.Object(pagesId, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    // This dictionary defines every name BusyContent uses: three standard fonts, GS1 and the Sh1
    // gradient.
    w.Object(resources,
             "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
             " /F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Italic >>"
             " /F3 << /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >> >>"
             " /ExtGState << /GS1 << /ca 0.5 >> >>"
             " /Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 600 0]"
             " /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 1] /N 1 >> >> >> >>");
    return w.Finish(catalog);
}

// `how` chooses where the embedded font is used: "form" puts the text inside a form XObject,
// "annot" inside an annotation's appearance, and "cid" uses it as a composite font. Any other
// value uses a TrueType font directly in the page content.
std::string EmbeddedFontPdf(std::size_t fontBytes, const std::string& how)
{
    Writer w;
    const int catalog = w.Reserve(), pages = w.Reserve(), page = w.Reserve(), content = w.Reserve();
    const int font = w.Reserve(), descriptor = w.Reserve(), file = w.Reserve(), inner = w.Reserve();
    auto r = [](int id) { return std::to_string(id) + " 0 R"; };
    const std::string text = "BT /F9 24 Tf 20 100 Td (Hello) Tj ET";
    w.Object(catalog, "<< /Type /Catalog /Pages " + r(pages) + " >>");
    w.Object(pages, "<< /Type /Pages /Kids [" + r(page) + "] /Count 1 >>");
    const std::string fonts = "<< /Font << /F9 " + r(font) + " >> >>";
    const bool form = how == "form", annot = how == "annot";
    const std::string resources = form ? "<< /XObject << /X1 " + r(inner) + " >> >>" : annot ? "<< >>" : fonts;
    const std::string annots = annot ? " /Annots [<< /Type /Annot /Subtype /FreeText /Rect [0 0 200 200] /AP << /N " +
                                           r(inner) + " >> >>]"
                                     : "";
    w.Object(page, "<< /Type /Page /Parent " + r(pages) + " /MediaBox [0 0 200 200] /Resources " + resources +
                       annots + " /Contents " + r(content) + " >>");
    w.Stream(content, "", form ? "/X1 Do" : annot ? "" : text);
    // When nothing uses the inner object it is still written as null, so its reserved number gets
    // a real offset in the table.
    if (form || annot)
        w.Stream(inner, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources " + fonts, text);
    else
        w.Object(inner, "null");
    const std::string descriptorDict = "<< /Type /FontDescriptor /FontName /Zeros /Flags 32 /FontBBox [0 0 1000 1000]"
                                       " /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 " +
                                       r(file) + " >>";
    if (how == "cid") {
        w.Object(font, "<< /Type /Font /Subtype /Type0 /BaseFont /Zeros /Encoding /Identity-H /DescendantFonts [<< "
                       "/Type /Font /Subtype /CIDFontType2 /BaseFont /Zeros /CIDSystemInfo << /Registry (Adobe) "
                       "/Ordering (Identity) /Supplement 0 >> /FontDescriptor " + r(descriptor) + " >>] >>");
    } else {
        w.Object(font, "<< /Type /Font /Subtype /TrueType /BaseFont /Zeros /FontDescriptor " + r(descriptor) + " >>");
    }
    w.Object(descriptor, descriptorDict);
    // The font program is always fontBytes zero bytes, compressed, so only its size varies between
    // callers.
    w.Stream(file, "/Filter /FlateDecode", Deflate(std::string(fontBytes, '\0')));
    return w.Finish(catalog);
}

// With asMask, the page draws a plain 2 × 2 RGB image that uses the grey picture as its soft mask.
// Otherwise the page draws the picture itself as RGB. The given width and height need not match
// the data.
std::string PicturePdf(const std::string& filter, const std::string& data, int width, int height, bool asMask)
{
    Writer w;
    const int catalog = w.Reserve(), pages = w.Reserve(), page = w.Reserve(), content = w.Reserve();
    const int picture = w.Reserve(), plain = w.Reserve();
    auto r = [](int id) { return std::to_string(id) + " 0 R"; };
    w.Object(catalog, "<< /Type /Catalog /Pages " + r(pages) + " >>");
    w.Object(pages, "<< /Type /Pages /Kids [" + r(page) + "] /Count 1 >>");
    w.Object(page, "<< /Type /Page /Parent " + r(pages) + " /MediaBox [0 0 200 200] /Resources << /XObject << /Im " +
                       r(asMask ? plain : picture) + " >> >> /Contents " + r(content) + " >>");
    w.Stream(content, "", "q 200 0 0 200 0 0 cm /Im Do Q");
    const std::string size = " /Width " + std::to_string(width) + " /Height " + std::to_string(height);
    w.Stream(picture, "/Type /XObject /Subtype /Image" + size + (asMask ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB") +
                          " /BitsPerComponent 8 /Filter /" + filter, data);
    // The 12 bytes are the 2 × 2 × 3 samples of the plain image.
    w.Stream(plain, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask " +
                        r(picture), std::string(12, '\x80'));
    return w.Finish(catalog);
}

// The picture sits in the resources of the page tree rather than of any page, so each page reaches
// it by inheritance. All pages share one content stream, which draws the picture only when drawn
// is true.
std::string SharedResourcePdf(int pages, const std::string& filter, const std::string& data, int width, int height,
                              bool drawn)
{
    Writer w;
    const int catalog = w.Reserve(), tree = w.Reserve(), content = w.Reserve(), picture = w.Reserve();
    auto r = [](int id) { return std::to_string(id) + " 0 R"; };
    std::vector<int> kids;
    for (int i = 0; i < pages; ++i)
        kids.push_back(w.Reserve());
    std::string list;
    for (int kid : kids)
        list += r(kid) + " ";
    w.Object(catalog, "<< /Type /Catalog /Pages " + r(tree) + " >>");
    w.Object(tree, "<< /Type /Pages /Kids [" + list + "] /Count " + std::to_string(pages) +
                       " /Resources << /XObject << /Big " + r(picture) + " >> >> >>");
    for (int kid : kids)
        w.Object(kid, "<< /Type /Page /Parent " + r(tree) + " /MediaBox [0 0 200 200] /Contents " + r(content) + " >>");
    w.Stream(content, "", drawn ? "q 200 0 0 200 0 0 cm /Big Do Q" : "0 0 1 rg 20 20 160 160 re f");
    w.Stream(picture, "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                          std::to_string(height) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /" + filter,
             data);
    return w.Finish(catalog);
}

std::string ClaimedJpeg(bool progressive, int width, int height)
{
    // Runs the external convert command to make a 64 × 48 gradient in the test temp directory. A
    // failed command is reported, but the code goes on.
    const std::string path = testing::TempDir() + "/claimed-picture.jpg";
    const std::string command = std::string("/usr/bin/convert -size 64x48 gradient:red-blue ") +
                                (progressive ? "-interlace Plane " : "") + path;
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Looks for the frame header marker that matches the progressive flag.
    const std::size_t frame = bytes.find(progressive ? "\xFF\xC2" : "\xFF\xC0");
    EXPECT_NE(frame, std::string::npos);
    const char size[4] = {static_cast<char>(height >> 8), static_cast<char>(height), static_cast<char>(width >> 8),
                          static_cast<char>(width)};
    // Overwrites the four bytes five past the marker with the height, then the width, high byte
    // first. The header then claims a size other than the 64 × 48 actually encoded.
    bytes.replace(frame + 5, 4, size, 4);
    return bytes;
}

} // namespace pictavo::test
