#pragma once
// The image module's settings file "module-image/config_img.ini", section "IMGPARAM": a saved
// copy of the options, which is what gets written, and a working copy that the panel shows
// and edits; every change to the working copy is copied over the saved one.
#include "ui/settings/CFileIni.h"
#include "image/ImageOptions.h"

#include <filesystem>

namespace pictavo {

class CiFileArgCmps : public CFileIni {
public:
    static constexpr const char* kSection = "IMGPARAM";
    static constexpr const char* kFolder = "module-image";
    static constexpr const char* kFileName = "config_img.ini";

    // Without a settings file until Open: loads give defaults, saves write nothing.
    CiFileArgCmps();
    // data folder/module-image/config_img.ini.
    static std::filesystem::path DefaultPath();

    // Opens (creating when missing) the file and selects the section.
    bool OpenFile(const std::filesystem::path& path);
    // Fills the saved copy from the file, then copies it into the working copy.
    void LoadImageOptions();
    // Writes the ten keys of the saved copy; false when no file is set or a write failed.
    bool SaveImageOptions();

    const CiImageOptions& Saved() const { return saved_; }
    const CiImageOptions& Working() const { return working_; }

    // Setters of the working copy: 1 when the value is already there (nothing happens),
    // else 0 after storing it and copying the working copy over the saved one.
    int SetMode(int mode);
    int SetFastQuality(int level);
    int SetRatioQuality(int percent);
    int SetRatioSize(double factor);  // compared as whole percent
    int SetPixelWidth(int width);
    int SetPixelHeight(int height);
    int SetFileSize(std::int64_t bytes);
    int SetOutputType(int type);
    int SetDir(const std::string& dir);
    // SetOutputFormat on the working copy, then the copy.
    void SetOutputFormatName(const std::string& name);

private:
    template <typename T>
    int Store(T CiImageOptions::*field, const T& value);
    void Commit() { saved_ = working_; }

    bool hasFile_ = false;
    CiImageOptions saved_;
    CiImageOptions working_;
};

} // namespace pictavo
