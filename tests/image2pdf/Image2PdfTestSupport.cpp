/*
 * Test helpers draw pictures with QImage or ImageMagick's convert and run outside tools through
 * posix_spawn, with their output and error joined on one pipe. InspectPdf reads qpdf's exit code
 * and parses pdfinfo and pdfimages text into PdfFacts. StandInScript writes a replacement script
 * and returns locations that run it with /usr/bin/python3. RecordingListener keeps the manager's
 * notices under one mutex, so a test thread can read them while workers add to them.
 */
#include "Image2PdfTestSupport.h"

#include "app/HandOff.h"
#include "common/TestDirs.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so that every tool inherits the test's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace pictavo::test {

std::string RealScriptDir()
{
    // Joined as text, so PICTAVO_SOURCE_DIR must expand to a string.
    return std::string(PICTAVO_SOURCE_DIR) + "/src/image2pdf/pys";
}

const char* FileExtension(PictureKind kind)
{
    switch (kind) {
    case PictureKind::Jpeg:
        return "jpg";
    case PictureKind::Png:
    // Both PNG kinds share one extension; only the drawing differs.
    case PictureKind::PngAlpha:
        return "png";
    case PictureKind::Bmp:
        return "bmp";
    case PictureKind::Gif:
        return "gif";
    case PictureKind::Tiff:
        return "tiff";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

namespace {

QImage NoisyImage(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A fixed seed gives identical pixels on every call and every run.
    unsigned seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Bits 16 to 21 of the seed give noise from 0 to 63, so blue (noise * 3) stays at or
            // below 189.
            const int noise = static_cast<int>((seed >> 16) & 0x3F);
            // The left half is fully transparent. For width 30, columns 0 to 14 get alpha 0.
            const int a = alpha ? (x < width / 2 ? 0 : 255) : 255;
            image.setPixel(x, y, qRgba((x * 255 / width + noise) & 0xFF, (y * 255 / height) & 0xFF, noise * 3, a));
        }
    }
    // 72 dpi is 72 / 0.0254 ≈ 2834.6 dots per metre, rounded to 2835.
    image.setDotsPerMeterX(2835); // 72 dpi
    image.setDotsPerMeterY(2835);
    return image;
}

} // namespace

void DrawPicture(const fs::path& path, PictureKind kind, int width, int height, int jpegQuality)
{
    // Callers may name files in folders that do not exist yet.
    fs::create_directories(path.parent_path());
    if (kind == PictureKind::Gif || kind == PictureKind::Tiff) {
        int code = -1;
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        // The fixed seed 7 makes the plasma picture the same on every run.
        const std::string out = RunTool({"/usr/bin/convert", "-size", size, "plasma:fractal", "-seed", "7", "-units",
                                         "PixelsPerInch", "-density", "72", path.string()},
                                        code);
        // ASSERT_ only returns from this function on failure, so callers go on unless they check
        // for a fatal failure.
        ASSERT_EQ(code, 0) << out;
        return;
    }
    const QImage image = NoisyImage(width, height, kind == PictureKind::PngAlpha);
    // PngAlpha falls through to "PNG". The quality of -1 passed below for formats other than JPEG
    // leaves Qt's default.
    const char* format = kind == PictureKind::Jpeg ? "JPG" : kind == PictureKind::Bmp ? "BMP" : "PNG";
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), format, kind == PictureKind::Jpeg ? jpegQuality : -1))
        << path;
}

void CutFile(const fs::path& path, std::size_t keep)
{
    std::string bytes = readFile(path);
    // The file must be longer than `keep`, so a cut always removes at least one byte.
    ASSERT_GT(bytes.size(), keep);
    bytes.resize(keep);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string RunTool(const std::vector<std::string>& argv, int& exitCode)
{
    exitCode = -1;
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output and error share the write end, so the text comes back interleaved as the tool wrote
    // it.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // The copy gives posix_spawn the non-const char pointers it takes, and the null at the end
    // closes its argv.
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string output;
    char buffer[4096];
    // The pipe is drained before waitpid, so a tool that fills the pipe buffer cannot block
    // against a parent waiting on it. If the spawn failed, this loop ends at once.
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(fds[0]);
    // On a failed spawn exitCode stays -1 and the message replaces the output.
    if (spawned != 0)
        return "cannot start " + argv[0];
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An end by signal reads as 128.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return output;
}

PdfFacts InspectPdf(const fs::path& pdf)
{
    PdfFacts facts;
    int code = -1;
    RunTool({"/usr/bin/qpdf", "--check", pdf.string()}, code);
    // Only qpdf's exit code counts; its text is discarded.
    facts.checked = code == 0;
    // The range from 1 to 9999 makes pdfinfo print a size line for each page. Its exit code is not
    // checked: a failed run just leaves the fields at zero and empty.
    const std::string info = RunTool({"/usr/bin/pdfinfo", "-f", "1", "-l", "9999", pdf.string()}, code);
    std::smatch match;
    if (std::regex_search(info, match, std::regex(R"(Pages:\s+([0-9]+))")))
        facts.pages = std::stoi(match[1]);
    const std::regex sizeLine(R"(Page\s+[0-9]+ size:\s+([0-9.]+) x ([0-9.]+) pts)");
    for (std::sregex_iterator it(info.begin(), info.end(), sizeLine), end; it != end; ++it)
        facts.pageSizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    const std::string images = RunTool({"/usr/bin/pdfimages", "-list", pdf.string()}, code);
    // Only rows whose type column is "image" count, and header lines do not match because the row
    // must start with two numbers. Groups 1 and 2 are width and height, and group 3 is the
    // encoding column.
    const std::regex imageLine(R"(^\s*[0-9]+\s+[0-9]+\s+image\s+([0-9]+)\s+([0-9]+)\s+\S+\s+\S+\s+\S+\s+(\S+))");
    std::istringstream lines(images);
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, match, imageLine)) {
            facts.imageSizes.emplace_back(std::stoi(match[1]), std::stoi(match[2]));
            facts.imageEncodings.push_back(match[3]);
        }
    }
    return facts;
}

Img2PdfLocations StandInScript(const fs::path& dir, const std::string& body)
{
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the locations are returned.
    std::ofstream(dir / kImg2PdfScriptName) << body;
    return {"/usr/bin/python3", dir.string()};
}

std::vector<std::string> TempLeftovers(const fs::path& dataDir)
{
    // Checking first makes a missing temp folder count as no leftovers.
    return fs::exists(dataDir / "temp") ? listFiles(dataDir / "temp") : std::vector<std::string>{};
}

void RecordingListener::OnMissionDone(CFileItemBase& item)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Only the address is kept; the listener does not own the item.
    done_.push_back(&item);
}

void RecordingListener::OnBatchEnd()
{
    std::lock_guard<std::mutex> guard(mutex_);
    ++batchEnds_;
}

std::vector<CFileItemBase*> RecordingListener::Done()
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Returns a copy made under the lock, so the caller can iterate while workers keep appending.
    return done_;
}

int RecordingListener::BatchEnds()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return batchEnds_;
}

} // namespace pictavo::test
