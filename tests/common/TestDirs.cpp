#include "common/TestDirs.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace pictavo::test {

TempDir::TempDir()
{
    std::random_device rd;
    for (;;) {
        auto candidate = fs::temp_directory_path() / ("pictavo-test-" + std::to_string(rd()));
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            break;
        }
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

namespace {

void UseTheBuiltWorker()
{
    ::setenv("PICTAVO_WORKER", PICTAVO_BINARY_DIR "/src/app/pictavo-worker", 0);
    ::setenv("MAGICK_THREAD_LIMIT", "1", 0);
    ::setenv("PICTAVO_LANG", "zh_CN", 0);
}

// Also for tests without a temporary folder.
const bool kWorkerChosen = (UseTheBuiltWorker(), true);

} // namespace

void TempDirTest::SetUp()
{
    ::setenv("PICTAVO_DATA_DIR", dataDir().c_str(), 1);
    // The engine parses files in the worker built beside the window program; ImageMagick runs
    // one thread a picture, as beside the program's own pool.
    UseTheBuiltWorker();
    (void)kWorkerChosen;
}

void TempDirTest::TearDown()
{
    ::unsetenv("PICTAVO_DATA_DIR");
}

fs::path TempDirTest::writeFile(const std::string& name, const std::string& bytes) const
{
    fs::path p = tmp.path() / name;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    return p;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> listFiles(const fs::path& dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec))
        if (it->is_regular_file())
            out.push_back(fs::relative(it->path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace pictavo::test
