#include "pdf2image/PdfDocument.h"

#include "framework/SourceFile.h"

#include <Error.h>
#include <GlobalParams.h>
#include <Object.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <goo/gfile.h>
#include <splash/SplashBitmap.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace pictavo {

namespace {

// poppler writes its complaints about damaged files through this; keep them for debugging.
void OnPopplerMessage(ErrorCategory, Goffset, const char* message)
{
    if (std::getenv("PICTAVO_DEBUG"))
        std::fprintf(stderr, "poppler: %s\n", message);
}

// poppler's process-wide settings (font lookup, encodings) live as long as the process: made
// once, by whichever thread opens the first document.
void StartPoppler()
{
    static const GlobalParamsIniter* const params = [] {
        auto* p = new GlobalParamsIniter(OnPopplerMessage);
        setErrorCallback(OnPopplerMessage);
        return p;
    }();
    (void)params;
}

// Pictures wider or higher than this are refused before poppler allocates anything.
constexpr double kMaxSide = 1e7;

// Rows drawn and dropped on each side of a slice.
constexpr int kSliceMargin = 2;

// Deeper graphics-state nesting than any real page uses. Each "q" copies the whole state (about
// 5 KB), so a page of 300000 unclosed "q" took 1.6 GB before it drew anything.
constexpr int kMaxStateDepth = 10000;

// The device poppler's page renderer uses, counting the graphics-state nesting of the page.
class CBoundedDevice final : public SplashOutputDev {
public:
    using SplashOutputDev::SplashOutputDev;
    void startPage(int pageNum, GfxState* state, XRef* xref) override
    {
        depth_ = 0;
        tooDeep_ = false;
        SplashOutputDev::startPage(pageNum, state, xref);
    }
    void saveState(GfxState* state) override
    {
        tooDeep_ = tooDeep_ || ++depth_ > kMaxStateDepth;
        SplashOutputDev::saveState(state);
    }
    void restoreState(GfxState* state) override
    {
        depth_ = std::max(0, depth_ - 1);
        SplashOutputDev::restoreState(state);
    }
    // Stays set once reached: poppler unwinds the states when it ends the page.
    bool TooDeep() const { return tooDeep_; }

private:
    int depth_ = 0;
    bool tooDeep_ = false;
};

struct AbortData {
    const AbortCheck* abort;
    const CBoundedDevice* device;
};

// Poppler asks every few operators: the caller's cancel, or a page nested too deep.
bool AbortThunk(void* data)
{
    const auto* d = static_cast<const AbortData*>(data);
    return d->device->TooDeep() || (*d->abort && (*d->abort)());
}

// Larger than any real font program. poppler reads a font whole when a page uses it, so a 1 MB
// file whose font stream inflated to 1 GB took that gigabyte on every render thread.
constexpr long long kMaxFontBytes = 64LL << 20;
// Forms in forms in patterns...: deeper resources than this are not followed.
constexpr int kMaxResourceDepth = 12;

// Bytes the stream decodes to, counted up to just past `limit`.
long long DecodedSize(Stream* stream, long long limit)
{
    stream->reset();
    unsigned char buffer[65536];
    long long total = 0;
    int got;
    while (total <= limit && (got = stream->doGetChars(sizeof buffer, buffer)) > 0)
        total += got;
    stream->close();
    return total;
}

// Walks the fonts, forms and patterns that resources reach, each object once. Pictures are left
// to the worker's memory budget: a size guard here refused real scans and pictures a page never
// draws.
class CResourceWalk {
public:
    explicit CResourceWalk(std::set<std::pair<int, int>>& checked) : checked_(checked) {}

    // The appearance streams of the page's annotations, which poppler draws with the page.
    bool Annotations(const Object& annots)
    {
        for (int i = 0; annots.isArray() && i < annots.arrayGetLength(); ++i) {
            const Object annot = annots.arrayGet(i);
            const Object appearance = annot.isDict() ? annot.dictLookup("AP") : Object();
            for (const char* state : {"N", "R", "D"}) {
                const Object face = appearance.isDict() ? appearance.dictLookup(state) : Object();
                if (face.isStream() ? !Inner(face, 0) : !Each(face, [&](const Object& f) { return Inner(f, 0); }))
                    return false;
            }
        }
        return true;
    }

    bool Resources(const Object& resources, int depth)
    {
        if (!resources.isDict() || depth > kMaxResourceDepth)
            return true;
        return Each(resources.dictLookup("Font"), [&](const Object& font) { return Font(font, depth); }) &&
               Each(resources.dictLookup("XObject"), [&](const Object& x) { return Inner(x, depth); }) &&
               Each(resources.dictLookup("Pattern"), [&](const Object& p) { return Inner(p, depth); });
    }

private:
    // Calls `visit` on each value of the dictionary not looked at before; false when one fails.
    template <typename Visit>
    bool Each(const Object& dict, Visit visit)
    {
        if (!dict.isDict())
            return true;
        for (int i = 0; i < dict.dictGetLength(); ++i) {
            Ref ref = Ref::INVALID();
            Object value = dict.getDict()->getVal(i, &ref);
            const std::pair<int, int> key{ref.num, ref.gen};
            const bool shared = ref != Ref::INVALID();
            if (shared && !checked_.insert(key).second)
                continue;  // looked at before, or being looked at further up
            if (!visit(value)) {
                checked_.erase(key);  // still too large when the next slice asks
                return false;
            }
        }
        return true;
    }

    bool Font(const Object& font, int depth)
    {
        if (!font.isDict())
            return true;
        if (!Descriptor(font.dictLookup("FontDescriptor")))
            return false;
        const Object descendants = font.dictLookup("DescendantFonts");
        for (int i = 0; descendants.isArray() && i < descendants.arrayGetLength() && i < 4; ++i) {
            const Object cid = descendants.arrayGet(i);
            if (cid.isDict() && !Descriptor(cid.dictLookup("FontDescriptor")))
                return false;
        }
        return Resources(font.dictLookup("Resources"), depth + 1);  // a Type 3 font's glyphs
    }

    static bool Descriptor(const Object& descriptor)
    {
        if (!descriptor.isDict())
            return true;
        for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
            Object file = descriptor.dictLookup(key);
            if (file.isStream() && DecodedSize(file.getStream(), kMaxFontBytes) > kMaxFontBytes)
                return false;
        }
        return true;
    }

    // A form or a tiling pattern: its own resources.
    bool Inner(const Object& object, int depth)
    {
        const Dict* dict = object.isStream() ? object.streamGetDict() : object.isDict() ? object.getDict() : nullptr;
        if (dict != nullptr && object.isStream() && dict->lookup("Subtype").isName("Image"))
            return true;
        return dict == nullptr || Resources(dict->lookup("Resources"), depth + 1);
    }

    std::set<std::pair<int, int>>& checked_;
};

// What poppler's own page renderer uses for 24-bit pictures: white paper, rows padded to four
// bytes, top row first.
std::unique_ptr<CBoundedDevice> MakeDevice(PDFDoc* doc)
{
    SplashColor paper;
    paper[0] = paper[1] = paper[2] = 0xFF;
    auto device = std::make_unique<CBoundedDevice>(splashModeRGB8, 4, false, paper, true, splashThinLineDefault);
    // Antialiasing, text antialiasing and text hinting, set before startDoc builds the font
    // engine from them.
    device->setFontAntialias(true);
    device->setVectorAntialias(true);
    device->setFreeTypeHinting(true, false);
    device->startDoc(doc);
    return device;
}

// The crop box's size in points as the page shows, rotation applied; nullopt for a page that
// cannot be read.
std::optional<std::pair<double, double>> UprightPoints(PDFDoc& doc, int index)
{
    if (index < 0 || index >= doc.getNumPages())
        return std::nullopt;
    Page* page = doc.getPage(index + 1);
    if (!page)
        return std::nullopt;
    double w = page->getCropWidth();
    double h = page->getCropHeight();
    if (page->getRotate() % 180 != 0)
        std::swap(w, h);
    return std::make_pair(w, h);
}

} // namespace

std::string ChoosePopplerDataDir(const std::string& dataFolder, const std::string& programFolder)
{
    namespace fs = std::filesystem;
    const std::string candidates[] = {
        (fs::path(dataFolder) / "popplerdata").string(),
        (fs::path(programFolder) / "popplerdata").string(),
        (fs::path(programFolder) / ".." / ".." / "Pictavo" / "popplerdata").string(),
        "/usr/share/poppler",
    };
    for (const std::string& c : candidates) {
        std::error_code ec;
        if (!c.empty() && fs::is_directory(c, ec))
            return c;
    }
    return candidates[std::size(candidates) - 1];
}

bool SetPopplerDataDir(const std::string& folder)
{
    return GlobalParamsIniter::setCustomDataDir(folder);
}

int SliceRows(std::int64_t width, std::int64_t bytes)
{
    std::int64_t rows = bytes / std::max<std::int64_t>(1, RenderRowBytes(width)) - 2 * kSliceMargin;
    return static_cast<int>(std::clamp<std::int64_t>(rows, 1, std::numeric_limits<int>::max() / 2));
}

CPdfDocument::CPdfDocument(PdfBytes bytes, std::unique_ptr<PDFDoc> doc) : bytes_(std::move(bytes)), doc_(std::move(doc))
{
}

CPdfDocument::~CPdfDocument()
{
    device_.reset();
    doc_.reset();  // its stream reads through fd_ until here
    if (fd_ >= 0)
        ::close(fd_);
}

std::unique_ptr<CPdfDocument> CPdfDocument::Open(const std::string& path)
{
    const int fd = OpenSourceFile(path);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<CPdfDocument> doc = LoadFd(fd);
    ::close(fd);
    return doc;
}

std::unique_ptr<CPdfDocument> CPdfDocument::LoadFd(int fd)
{
    StartPoppler();
    // Each document reads through a descriptor of its own (poppler closes it with the file).
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return nullptr;
    try {
        std::unique_ptr<GooFile> file = GooFile::open(own);
        if (!file) {
            ::close(own);
            return nullptr;
        }
        // The stream reads the file with pread; PDFDoc owns the stream, the document the file.
        auto* stream = new FileStream(file.get(), 0, false, file->size(), Object(objNull));
        auto doc = std::make_unique<PDFDoc>(stream, std::optional<GooString>(GooString()),
                                            std::optional<GooString>(GooString()));
        if (!doc->isOk())
            return nullptr;
        auto result = std::unique_ptr<CPdfDocument>(new CPdfDocument(nullptr, std::move(doc)));
        result->file_ = std::move(file);
        result->fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        return result;
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<CPdfDocument> CPdfDocument::Load(PdfBytes bytes)
{
    if (!bytes || bytes->empty())
        return nullptr;
    StartPoppler();
    try {
        // The stream only reads the shared bytes; PDFDoc owns the stream.
        auto* stream = new MemStream(bytes->data(), 0, static_cast<Goffset>(bytes->size()), Object(objNull));
        auto doc = std::make_unique<PDFDoc>(stream, std::optional<GooString>(GooString()),
                                            std::optional<GooString>(GooString()));
        if (!doc->isOk())
            return nullptr;
        return std::unique_ptr<CPdfDocument>(new CPdfDocument(std::move(bytes), std::move(doc)));
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<CPdfDocument> CPdfDocument::Load(std::vector<char> bytes)
{
    return Load(std::make_shared<const std::vector<char>>(std::move(bytes)));
}

std::unique_ptr<CPdfDocument> CPdfDocument::Reopen() const
{
    return fd_ >= 0 ? LoadFd(fd_) : Load(bytes_);
}

int CPdfDocument::PageCount() const
{
    return doc_->getNumPages();
}

std::optional<PixelSize> CPdfDocument::PageSize(int index, int dpi) const
{
    std::optional<PageRaster> r = Raster(index, dpi);
    if (!r)
        return std::nullopt;
    return PixelSize{r->width, r->height};
}

std::optional<PageRaster> CPdfDocument::Raster(int index, int dpi) const
{
    const auto points = UprightPoints(*doc_, index);
    if (!points || dpi <= 0)
        return std::nullopt;
    const auto [w, h] = *points;
    // The device's own rounding of its page bitmap.
    double pw = dpi / 72.0 * w + 0.5;
    double ph = dpi / 72.0 * h + 0.5;
    if (!(pw < kMaxSide && ph < kMaxSide))
        return std::nullopt;
    return PageRaster{index, static_cast<double>(dpi), static_cast<double>(dpi), std::max(1, static_cast<int>(pw)),
                      std::max(1, static_cast<int>(ph))};
}

std::optional<PageRaster> CPdfDocument::RasterStretched(int index, int width, int height) const
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return std::nullopt;
    const auto points = UprightPoints(*doc_, index);
    if (!points)
        return std::nullopt;
    const auto [w, h] = *points;
    if (!(w > 0 && h > 0))
        return std::nullopt;
    return PageRaster{index, 72.0 * width / w, 72.0 * height / h, width, height};
}

SplashOutputDev& CPdfDocument::Device()
{
    if (!device_)
        device_ = MakeDevice(doc_.get());
    return *device_;
}

bool CPdfDocument::ResourcesFit(int index)
{
    Page* page = doc_->getPage(index + 1);
    if (page == nullptr)
        return false;
    CResourceWalk walk(checked_);
    return walk.Resources(*page->getResourceDictObject(), 0) && walk.Annotations(page->getAnnotsObject());
}

CRasterBitmap CPdfDocument::RenderRows(const PageRaster& r, int top, int rows, const AbortCheck& abort, Pixels pixels)
{
    if (top < 0 || rows <= 0 || top + rows > r.height || r.width <= 0)
        return {};
    bool whole = top == 0 && rows == r.height;
    int from = whole ? 0 : std::max(0, top - kSliceMargin);
    int to = whole ? r.height : std::min(r.height, top + rows + kSliceMargin);
    CRasterBitmap drawn = Draw(r, from, to - from, whole, abort, pixels);
    if (drawn.IsNull() || whole)
        return drawn;
    return CRasterBitmap(r.width, rows, drawn.Stride(), drawn.Row(top - from), drawn.Keeper());
}

CRasterBitmap CPdfDocument::Draw(const PageRaster& r, int top, int rows, bool whole, const AbortCheck& abort,
                                 Pixels lent)
{
    try {
        if (!doc_->getPage(r.index + 1) || !ResourcesFit(r.index))
            return {};
        CBoundedDevice& device = static_cast<CBoundedDevice&>(Device());
        AbortData check{&abort, &device};
        void* abortData = &check;
        if (whole)  // exactly as poppler's page renderer asks for a page
            doc_->displayPageSlice(&device, r.index + 1, r.hdpi, r.vdpi, 0, false, true, false, -1, -1, -1, -1,
                                   AbortThunk, abortData);
        else
            doc_->displayPageSlice(&device, r.index + 1, r.hdpi, r.vdpi, 0, false, true, false, 0, top, r.width, rows,
                                   AbortThunk, abortData);
        if ((abort && abort()) || device.TooDeep())
            return {};
        std::shared_ptr<SplashBitmap> owned;
        SplashBitmap* bitmap = device.getBitmap();
        if (lent == Pixels::Kept) {
            owned.reset(device.takeBitmap());
            bitmap = owned.get();
        }
        if (!bitmap || !bitmap->getDataPtr() || bitmap->getMode() != splashModeRGB8)
            return {};
        const auto* pixels = reinterpret_cast<const std::uint8_t*>(bitmap->getDataPtr());
        CRasterBitmap out(bitmap->getWidth(), bitmap->getHeight(), bitmap->getRowSize(), pixels, owned);
        if (out.Width() == r.width && out.Height() == rows)
            return out;
        // A page box that rounds differently: fit the drawing to the planned size on white.
        CRasterBitmap fitted(r.width, rows);
        if (fitted.IsNull())
            return {};
        int copyRows = std::min(rows, out.Height());
        std::size_t copyBytes = static_cast<std::size_t>(std::min(r.width, out.Width())) * 3;
        for (int y = 0; y < copyRows; ++y)
            std::memcpy(fitted.MutableRow(y), out.Row(y), copyBytes);
        return fitted;
    } catch (...) {  // out of memory and the like
        return {};
    }
}

CRasterBitmap CPdfDocument::RenderPage(int index, int dpi, const AbortCheck& abort)
{
    std::optional<PageRaster> r = Raster(index, dpi);
    if (!r)
        return {};
    CRasterBitmap bitmap = RenderRows(*r, 0, r->height, abort);
    bitmap.SetResolution(dpi);
    return bitmap;
}

} // namespace pictavo
