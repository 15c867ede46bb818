#pragma once
// Turning a stored picture upright as its EXIF orientation says, on 8-bit pixels of one to four
// bytes: band by band as the decoder gives them, each placed where it shows in the whole
// upright picture.

namespace pictavo {

struct Turn {
    bool transpose = false;  // stored rows become shown columns (orientations 5 to 8)
    bool mirrorX = false;    // the shown columns run backwards through the stored picture
    bool mirrorY = false;    // the shown rows run backwards through the stored picture
    // Orientations 1 to 8; anything else leaves the picture as stored.
    static Turn ForOrientation(int orientation);
    bool None() const { return !transpose && !mirrorX && !mirrorY; }
};

// A band of a stored picture of `width` x `height` pixels of `pixelBytes` bytes: its rows
// [first, first + count).
struct StoredBand {
    const unsigned char* const* rows = nullptr;
    unsigned first = 0;
    unsigned count = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned pixelBytes = 1;
};

// Copies the band's pixels to where they show in `shown`, the rows of the upright picture.
void PlaceBand(const StoredBand& band, Turn turn, unsigned char* const* shown);

// Averages `across` x `down` samples (each 1 or 2) into one: `count` rows of `width` samples
// become count / down rows of width / across in `out`.
void Halve(const unsigned char* const* rows, unsigned count, unsigned width, unsigned across, unsigned down,
           unsigned char* const* out);

// Fills the margin of a picture padded to whole blocks: each row beyond `width` repeats its
// last pixel, each row from `height` on repeats the last row.
void PadEdges(unsigned char* const* rows, unsigned width, unsigned height, unsigned paddedWidth,
              unsigned paddedHeight, unsigned pixelBytes);

} // namespace pictavo
