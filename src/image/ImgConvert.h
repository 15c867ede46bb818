#pragma once
// The imaging engine: one picture at a time through load, output format, resize, compression
// settings and save, reporting progress to monitors by stage. Engines are made by
// CrceateImgConvert and freed by ReleaseImgConvert; one engine is used by one thread at a time,
// any number of engines may work at once.
#include "image/ImgError.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pictavo {

// Receives the engine's progress. Tags are ImageMagick's: "Load/Image/<file>",
// "Resize/Image/<file>", "Dither/Image/<file>", "Save/Image/<file>".
class IMonitorProgress {
public:
    virtual ~IMonitorProgress() = default;
    // Returns false to stop the work.
    virtual bool Progress(const char* tag, std::int64_t done, std::int64_t total) = 0;
    virtual int StageId() const { return -1; }
    // True once the work should stop; the engine asks between and during its steps.
    virtual bool IsCancelled() const = 0;
};

// What the engine knows of a picture.
struct ImgInfo {
    std::uint64_t fileSize = 0;  // of the source file
    unsigned width = 0;          // upright, as the orientation tag turns it
    unsigned height = 0;
    bool failed = false;         // reading failed
    std::string format;          // the coder that reads it, e.g. "JPEG"
};

class IImgConvert {
public:
    virtual ~IImgConvert() = default;
    // Registers a monitor under a stage id (a later one for the same id replaces it). The
    // monitor must outlive the engine's work.
    virtual void SetMonitor(int stageId, IMonitorProgress* monitor) = 0;
    // On (the default) keeps EXIF, XMP, IPTC and comments; off drops them (the colour
    // profile always stays).
    virtual void SetOption(bool on) = 0;
    // True when this system can write the format ("JPG", "PNG24", ...).
    virtual bool SetFormat(const std::string& formatName) = 0;
    // Decodes the first frame, upright (orientation applied, tag reset).
    virtual bool Load(const std::string& path) = 0;
    // Size and format without decoding the pixels. `info->failed` tells the outcome too.
    virtual bool ReadInfo(ImgInfo* info, const std::string& path, int reserved1, int reserved2) = 0;
    // Encodes (unless SetCompression already chose the bytes) into a file without a name in
    // the target's folder and links it to `targetPath` only when it is complete: a partial
    // picture never appears under a name. An existing file is never replaced, except an empty
    // one the caller created to reserve the name.
    virtual bool Save(const std::string& targetPath) = 0;
    // The same without any reservation: when `targetPath` is taken by then, the file gets the
    // first free name of its series (title_0.ext, title_1.ext, ...). `savedPath` is the name.
    virtual bool SaveUnique(const std::string& targetPath, std::string& savedPath) = 0;
    // Encoder quality for the format. With `targetBytes` above 0, searches the encoder's
    // quality and, where that is not enough, the pixel size until the file fits; fails with
    // TargetUnreachable when even the smallest picture is larger.
    virtual bool SetCompression(int quality, const std::string& formatName, std::int64_t targetBytes) = 0;
    // Resizes to exactly width x height.
    virtual bool Resize(unsigned width, unsigned height) = 0;
    // The loaded picture's record (null before a successful Load).
    virtual const ImgInfo* GetInfo() const = 0;
    // Text of the last failure ("" when none).
    virtual std::string GetLastError() const = 0;
    virtual ImgError GetLastErrorCode() const = 0;
};

// Prepares ImageMagick for this process: the program's path, the image cache folder (this
// run's temporary files go to a private folder inside it). Call once before the first engine
// is made; without it, engines use a private folder in the system temporary folder.
void OnInitMagick(const std::string& programPath, const std::string& cacheFolder, int reserved);
IImgConvert* CrceateImgConvert();
void ReleaseImgConvert(IImgConvert* engine);

struct ImgConvertRelease {
    void operator()(IImgConvert* engine) const { ReleaseImgConvert(engine); }
};
using ImgConvertPtr = std::unique_ptr<IImgConvert, ImgConvertRelease>;

// Gives memory kept for reuse between pictures back to the system; call when a batch ends.
void ReleaseImageMemory();

} // namespace pictavo
