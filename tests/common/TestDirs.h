#pragma once
// A private temporary folder per test, with the data folder pointed into it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pictavo::test {

// Creates a fresh folder under the system temporary folder and removes it again.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Fixture base: `tmp` is fresh for each test, and PICTAVO_DATA_DIR points to tmp/data.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path dataDir() const { return tmp.path() / "data"; }
    // Writes `bytes` to tmp/name (creating folders) and returns the path.
    std::filesystem::path writeFile(const std::string& name, const std::string& bytes) const;

    TempDir tmp;
};

std::string readFile(const std::filesystem::path& path);
// Every regular file below `dir`, relative, sorted.
std::vector<std::string> listFiles(const std::filesystem::path& dir);

// Sets an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace pictavo::test
