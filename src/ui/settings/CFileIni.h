#pragma once
// INI access for every settings holder, with the rules of the Windows profile functions: one
// section is current, sections and keys match without regard to ASCII case, values are read
// as at most 259 UTF-16 units, and a missing file reads as defaults.
//
// Files are read on every access and never cached. A file the class creates is UTF-16LE with a
// byte-order mark; UTF-8 (with or without mark) and one-byte files are read too, and writes keep
// the file's encoding. Writes replace the file atomically (temporary file, then rename) and are
// serialised within the process, so any number of holders of one file may read and write from
// any threads.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace pictavo {

class CFileIni {
public:
    // Values longer than this many UTF-16 units are cut on reading.
    static constexpr std::size_t kMaxValueUnits = 259;

    CFileIni() = default;
    // Uses `path` without creating it (reads give defaults until a write creates the file).
    explicit CFileIni(std::filesystem::path path, std::string section = {});
    virtual ~CFileIni() = default;
    CFileIni(const CFileIni&) = delete;
    CFileIni& operator=(const CFileIni&) = delete;

    // Stores the path; a missing file (and its missing folders) is created holding only the
    // UTF-16LE byte-order mark. Returns 1 when the file existed, 0 when it was created, else
    // the error number. Call before the holder is shared between threads.
    int Open(const std::filesystem::path& path);
    const std::filesystem::path& Path() const { return path_; }

    void SetSection(std::string section);
    std::string Section() const;

    // The value, or `def` when it is missing or empty.
    std::string GetString(std::string_view key, std::string_view def) const;
    // The value as a number like _wtoi (leading digits; none gives 0), or `def` when missing or empty.
    int GetInt(std::string_view key, int def) const;
    // True when missing or empty, else whether the value as a number is greater than 0.
    bool GetBool(std::string_view key) const;

    // Set key=value in the current section. A file deleted meanwhile is recreated. False when
    // the file cannot be written, when its encoding cannot hold the value, or when section,
    // key or value would not read back as written (line breaks, '=' in a key, ...).
    bool WriteString(std::string_view key, std::string_view value) const;
    bool WriteInt(std::string_view key, int value) const;
    bool WriteBool(std::string_view key, bool value) const;

private:
    std::filesystem::path path_;
    mutable std::mutex sectionMutex_;
    std::string section_;
};

// The leading number of `text` as _wtoi reads it: blanks, an optional sign, digits; values
// beyond the int range give INT_MAX or INT_MIN; no digits give 0.
int ParseLeadingInt(std::string_view text);

} // namespace pictavo
