#include "pdf2image/CPDF2ImageMission.h"

#include "ui/settings/GlobalSetting.h"
#include "framework/MissionController.h"
#include "framework/Naming.h"
#include "pdf2image/CPDF2ImageOutParam.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace pictavo {

namespace {

// The per-file folder: the title, with a final space or dot replaced (the name must not end so).
std::string FileFolderName(std::string title)
{
    if (title.empty())
        return "_";
    if (title.back() == ' ' || title.back() == '.')
        title.back() = '_';
    return title;
}

} // namespace

CPDF2ImageMission::CPDF2ImageMission(CPDF2ImageFileItem& item, CPDF2ImageMissionOptions options)
    : CMissionBase(item), item_(item), options_(std::move(options))
{
    converter_.SetProgressCallback([this](double percent) { OnProgress(percent); });
    converter_.SetErrorCallback(
        [this](int code, const std::string& message, const std::string&) { OnError(code, message); });
}

std::string CPDF2ImageMission::OutputFolderFor(const CPDF2ImageFileItem& item, const CPDF2ImageMissionOptions& options,
                                               bool doneCreatDir)
{
    std::string folder = MissionOutputFolder(item.sourcePath, options.outputType, options.outputDir, doneCreatDir);
    if (folder.empty())
        return folder;
    if (!options.longPicture)
        folder += FileFolderName(item.title) + "/";
    return folder;
}

std::string CPDF2ImageMission::PageRangeFor(const CPDF2ImageFileItem& item)
{
    if (!item.pageRangeOverride.empty())
        return item.pageRangeOverride;
    return EffectivePageSelection(item.PageSelection()).RangeTextFor(item.pageCount);
}

bool CPDF2ImageMission::MakeFolder(const std::string& folder)
{
    std::error_code ec;
    // Only the folder of this file's pages is its own. The folders above it (the product
    // folder, a new custom folder) may be taking another conversion's results right now,
    // still without a name, so they look empty.
    const fs::path own = fs::path(folder).parent_path();
    const bool made = !options_.longPicture && !fs::exists(own, ec);
    CreateFolderTree(folder);
    if (!fs::is_directory(folder, ec))
        return false;
    ownFolder_ = made ? own.string() : std::string();
    return true;
}

void CPDF2ImageMission::RemoveOwnFolder()
{
    std::error_code ec;
    if (!ownFolder_.empty())
        fs::remove(ownFolder_, ec);  // only when empty
    ownFolder_.clear();
}

int CPDF2ImageMission::Run()
{
    item_.SetOutputPath({});
    item_.progress.store(0.0);
    bool doneCreatDir = options_.doneCreatDir ? *options_.doneCreatDir : GlobalSetting::Instance().doneCreatDir.load();
    std::string folder = OutputFolderFor(item_, options_, doneCreatDir);
    if (!MakeFolder(folder)) {
        FailWith(kErrorOutputFolder, kTextOutputFolderError);
        return kRunOutputFolderError;
    }

    CPDF2ImageConvertParam params;
    params.sourcePath = item_.sourcePath;
    params.extension = PictureExtension(options_.picFmt);
    params.outputDir = folder;
    params.dpi = options_.dpi;
    params.longPicture = options_.longPicture;
    params.horizontal = options_.longPicDirection == 1;
    params.pagesPerPicture = 0;
    params.pageRange = PageRangeFor(item_);
    params.baseName = item_.title;
    item_.SetOutputPath(folder);
    item_.SetLongPictures({});

    std::vector<std::string> outputs;
    if (BeginRun())  // a mission cancelled before it began converts nothing
        outputs = converter_.ConvertFile(params);
    if (params.longPicture && !outputs.empty()) {
        item_.SetOutputPath(outputs.front());
        item_.SetLongPictures(outputs);
    }
    if (FinishRun() != RunEnd::Succeeded) {
        item_.SetLongPictures({});
        // A cancel that came after the last page leaves finished pictures: remove them too.
        for (const std::string& path : outputs) {
            std::error_code ec;
            fs::remove(path, ec);
        }
        RemoveOwnFolder();
    }
    return 0;
}

} // namespace pictavo
