#pragma once
// PDFs and tools for the lossless pass's tests: a JPEG with standard Huffman tables, PDFs that
// repeat their pictures, and pages rendered to compare pixels.
#include <filesystem>
#include <string>
#include <vector>

namespace pictavo::test {

// A JPEG of `width` x `height` pixels with libjpeg's standard Huffman tables: pdftoppm's
// rendering of a page of makePdf. `scratch` is a folder for pdftoppm's files.
std::string standardJpeg(const std::filesystem::path& scratch, int width, int height);

// `pages` pages, each drawing the same picture from its own copy of an unfiltered RGB image
// stream, the JPEG `jpeg` (of `width` x `height`) and the same content, uncompressed; and an
// object nothing refers to holding the text "orphan".
std::string repeatedPicturesPdf(int pages, const std::string& jpeg, int width, int height);

// One page covered by a 40 x 30 RGB picture stored with Flate and PNG's Up predictor; with
// `partialRow`, half a row more follows the last whole one.
std::string predictorPdf(bool partialRow);

// `pdf` (as makePdf writes it) with an XMP metadata stream holding `xmp`.
std::string withMetadata(const std::string& pdf, const std::string& xmp);

// Every page rendered by pdftoppm at `dpi`, as PPM bytes, in page order; empty when pdftoppm
// fails. `scratch` is a folder for its files.
std::vector<std::string> renderPages(const std::filesystem::path& pdf, const std::filesystem::path& scratch,
                                     int dpi = 72);

// `pdf` written out uncompressed by the qpdf program (objects out of object streams), to look
// into; empty when qpdf fails.
std::string uncompressedText(const std::filesystem::path& pdf, const std::filesystem::path& scratch);

} // namespace pictavo::test
