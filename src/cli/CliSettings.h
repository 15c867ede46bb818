#pragma once
// Options override the saved settings for one run and are never saved: each run works on a
// private copy of the module's settings file, removed at the end.
#include <filesystem>
#include <optional>

namespace pictavo::cli {

class ScratchSettings {
public:
    // Copies `saved` (when it exists) into a private folder.
    explicit ScratchSettings(const std::filesystem::path& saved);
    ~ScratchSettings();
    ScratchSettings(const ScratchSettings&) = delete;
    ScratchSettings& operator=(const ScratchSettings&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
};

// "doneCreatDir" for this run: the override when given, else the saved setting. Never saved.
void ApplySubfolderOverride(const std::optional<bool>& subfolder);

} // namespace pictavo::cli
