#include "pdf2image/PdfDocument.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

namespace pictavo {

namespace {

// poppler writes its complaints about damaged files to stderr; keep them for debugging only.
void OnPopplerMessage(const std::string& message, void*)
{
    if (std::getenv("PICTAVO_DEBUG"))
        std::fprintf(stderr, "poppler: %s\n", message.c_str());
}

void QuietPoppler()
{
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(OnPopplerMessage, nullptr); });
}

// A rendered page bigger than this is refused before poppler tries to allocate it.
constexpr double kMaxPageBytes = std::numeric_limits<int>::max();

} // namespace

std::mutex& RenderLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<char> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size <= 0)
        return {};
    in.seekg(0, std::ios::beg);
    std::vector<char> bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        in.read(bytes.data() + got, static_cast<std::streamsize>(bytes.size() - got));
        std::streamsize n = in.gcount();
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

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
    return poppler::set_data_dir(folder);
}

CPdfDocument::CPdfDocument(std::unique_ptr<poppler::document> doc) : doc_(std::move(doc)) {}

CPdfDocument::~CPdfDocument() = default;

std::unique_ptr<CPdfDocument> CPdfDocument::Load(std::vector<char> bytes)
{
    QuietPoppler();
    if (bytes.empty())
        return nullptr;
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_data(&bytes, "", ""));
    if (!doc || doc->is_locked())
        return nullptr;
    return std::unique_ptr<CPdfDocument>(new CPdfDocument(std::move(doc)));
}

int CPdfDocument::PageCount() const
{
    return doc_->pages();
}

std::optional<PixelSize> CPdfDocument::PageSize(int index, int dpi) const
{
    if (index < 0 || index >= doc_->pages())
        return std::nullopt;
    try {
        std::unique_ptr<poppler::page> page(doc_->create_page(index));
        if (!page)
            return std::nullopt;
        poppler::rectf box = page->page_rect(poppler::crop_box);
        double w = box.width();
        double h = box.height();
        poppler::page::orientation_enum o = page->orientation();
        if (o == poppler::page::landscape || o == poppler::page::seascape)
            std::swap(w, h);
        // The same rounding as the renderer's page bitmap.
        double pw = dpi / 72.0 * w + 0.5;
        double ph = dpi / 72.0 * h + 0.5;
        if (!(pw < 1e12 && ph < 1e12))
            return std::nullopt;
        return PixelSize{std::max<std::int64_t>(1, static_cast<std::int64_t>(pw)),
                         std::max<std::int64_t>(1, static_cast<std::int64_t>(ph))};
    } catch (...) {
        return std::nullopt;
    }
}

CRasterBitmap CPdfDocument::RenderPage(int index, int dpi) const
{
    std::optional<PixelSize> size = PageSize(index, dpi);
    if (!size || static_cast<double>(size->width) * 3 * static_cast<double>(size->height) > kMaxPageBytes)
        return {};
    try {
        std::unique_ptr<poppler::page> page(doc_->create_page(index));
        if (!page)
            return {};
        poppler::page_renderer renderer;
        renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing |
                                  poppler::page_renderer::text_hinting);
        renderer.set_image_format(poppler::image::format_rgb24);
        auto image = std::make_shared<poppler::image>();
        {
            std::lock_guard lock(RenderLock());
            *image = renderer.render_page(page.get(), dpi, dpi, -1, -1, -1, -1, poppler::rotate_0);
        }
        if (!image->is_valid() || image->format() != poppler::image::format_rgb24 || image->width() <= 0 ||
            image->height() <= 0)
            return {};
        const auto* pixels = reinterpret_cast<const std::uint8_t*>(image->const_data());
        CRasterBitmap bitmap(image->width(), image->height(), image->bytes_per_row(), pixels, image);
        bitmap.SetResolution(dpi);
        return bitmap;
    } catch (...) {
        return {};
    }
}

} // namespace pictavo
