#pragma once
// PDFs that exercise the renderer: text in several fonts and sizes, thin and curved strokes,
// a scaled picture, a gradient, transparency, rotated and cropped pages, and a page slow to draw.
#include <cstddef>
#include <string>
#include <vector>

namespace pictavo::test {

struct DrawnPage {
    double width = 595;
    double height = 842;
    int rotate = 0;          // /Rotate
    double cropInset = 0;    // CropBox this far inside the MediaBox on every side
    std::string content;     // page content (uncompressed); empty: BusyContent()
};

// Text, lines, curves, a picture, a gradient and a half-transparent fill, spread over a page
// of the given size (edges on and off whole points).
std::string BusyContent(double width, double height);
// `ops` small filled rectangles with fine curves: slow to draw at a high resolution.
std::string SlowContent(int ops);

// A PDF of the pages; content streams are Flate-compressed.
std::string DrawnPdf(const std::vector<DrawnPage>& pages);

// One page of text in a TrueType font embedded as `fontBytes` zero bytes (Flate-compressed),
// reached as `how` says: "page" (the page's fonts), "form" (a form's fonts), "annot" (the
// fonts of an annotation's appearance) or "cid" (the descendant of a Type 0 font).
std::string EmbeddedFontPdf(std::size_t fontBytes, const std::string& how);

// One page showing a picture stored as `data` under `filter` ("DCTDecode", "JPXDecode", ...),
// declared `width` x `height` RGB; with `asMask`, as the soft mask of a small plain picture.
std::string PicturePdf(const std::string& filter, const std::string& data, int width, int height, bool asMask = false);

// `pages` pages that each fill a rectangle, under a page tree whose resources (inherited by
// every page) hold a grey picture stored as `data` under `filter`, declared `width` x `height`,
// which the pages draw over the whole page when `drawn`.
std::string SharedResourcePdf(int pages, const std::string& filter, const std::string& data, int width, int height,
                              bool drawn = false);

// A JPEG written by ImageMagick, progressive or not, claiming `width` x `height` in its frame
// header whatever it holds.
std::string ClaimedJpeg(bool progressive, int width, int height);

} // namespace pictavo::test
