/*
 * Converts a list of pictures into one PDF through a child process running img2pdf.py. Run
 * prepares the pictures in a temporary folder and writes their paths to a list file. It then
 * starts the script on that list and feeds its output to CProgressLines until it exits. Finally it
 * checks that the output starts with "%PDF-". Cleanup runs after every Run and deletes the list
 * file and any temporary pictures. Cancel may come from another thread: it sets an atomic flag
 * that each step polls, and stops the running conversion under taskMutex_.
 */
#include "image2pdf/CImg2PdfScript.h"

#include "app/HandOff.h"
#include "framework/Naming.h"
#include "image/ImgTasks.h"
#include "image2pdf/ProgressLines.h"
#include "image2pdf/TempNames.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace pictavo {
namespace {

// The step of the loop that follows the script.
constexpr int kPollMilliseconds = 10;

// Errors land in `ec` and are ignored, so cleaning up a file that is already gone does no harm.
void RemoveFile(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// Loops because write may take only part of the bytes. It retries after EINTR and fails on any
// other error or on a zero-byte write.
bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Any value of PICTAVO_DEBUG, even an empty one, turns the messages on.
void DebugLine(const std::string& text)
{
    if (std::getenv("PICTAVO_DEBUG"))
        std::fprintf(stderr, "img2pdf: %s\n", text.c_str());
}

} // namespace

CImg2PdfScript::CImg2PdfScript(Img2PdfLocations locations) : locations_(std::move(locations)) {}

CImg2PdfScript::~CImg2PdfScript() = default;

// Empty when the hand-off folder cannot be made; Run then reports kTextTempFolderFailed.
std::string CImg2PdfScript::TemporaryFolder()
{
    // Our own folder in the shared "temp": closing a window elsewhere does not take it away.
    return EnsureHandOffFolder() ? ProcessTempFolder(HandOffFolder().string()) : std::string();
}

// Example: list "l.txt", output "/dev/fd/3" and uniformWidthOf 2 give: python -I -X utf8
// <scriptDir>/<script> CImages2Pdf l.txt /dev/fd/3 --uniform-width=2.
std::vector<std::string> CImg2PdfScript::CommandLine(const std::string& listFile, const std::string& outputFile,
                                                     int uniformWidthOf) const
{
    // -I: isolated from the user's environment and site folder, and the script's own folder
    // does not come first on the module path (the script named img2pdf.py would import itself
    // instead of the img2pdf module). -I also drops PYTHONIOENCODING: -X utf8 keeps the output
    // UTF-8 in any locale.
    std::vector<std::string> command = {locations_.pythonExe, "-I", "-X", "utf8",
                                        locations_.scriptDir + "/" + kImg2PdfScriptName,
                                        kImg2PdfOperation, listFile, outputFile};
    // Equal pixel widths alone give pages of different widths when the pictures state
    // different resolutions: the script makes the pages as wide as the widest picture's.
    if (uniformWidthOf > 0)
        command.push_back("--uniform-width=" + std::to_string(uniformWidthOf));
    return command;
}

void CImg2PdfScript::Cancel()
{
    // The flag is set before the lock, so steps that poll it stop even while no conversion is
    // held.
    cancelFlag_.store(true);
    std::lock_guard<std::mutex> guard(taskMutex_);
    if (task_)
        task_->Cancel();
}

void CImg2PdfScript::Progress(double percent, int index, const std::string& path) const
{
    if (onProgress)
        onProgress(percent, index, path);
}

void CImg2PdfScript::Error(int code, const std::string& message, const std::string& detail) const
{
    DebugLine(message + (detail.empty() ? "" : ": " + detail));
    if (onError)
        onError(code, message, detail);
}

// Cleanup runs whether or not the steps ran. A set cancel flag overrides `ok`, so a cancelled job
// always returns false with kTextUserQuit. The flag is never reset, so a cancel before Run is
// kept.
bool CImg2PdfScript::Run(const Img2PdfRequest& request)
{
    Job job;
    bool ok = false;
    const std::string tempFolder = TemporaryFolder();
    if (tempFolder.empty())
        Error(kImg2PdfErrorCode, kTextTempFolderFailed);
    else
        ok = RunSteps(request, tempFolder, job);
    Cleanup(job);
    if (cancelFlag_.load()) {
        Error(kImg2PdfErrorCode, kTextUserQuit);
        return false;
    }
    return ok;
}

bool CImg2PdfScript::RunSteps(const Img2PdfRequest& request, const std::string& tempFolder, Job& job)
{
    const bool prepared = PreparePictures(request, tempFolder, job);
    // A cancel is checked first, so it is not also reported as a preparation failure.
    if (cancelFlag_.load())
        return false;
    if (!prepared || job.pictures.empty()) {
        Error(kImg2PdfErrorCode, kTextPrepareFailed);
        return false;
    }
    return WriteList(tempFolder, job) && RunChild(request, job);
}

bool CImg2PdfScript::WriteList(const std::string& tempFolder, Job& job)
{
    // `open` has no O_CREAT, so it opens only the file MakeUniqueFile made, and O_NOFOLLOW refuses
    // a symbolic link found there.
    job.listFile = MakeUniqueFile(tempFolder, RandomLettersAndDigits(16), "txt");
    const int fd = job.listFile.empty() ? -1
                                        : ::open(job.listFile.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        Error(kImg2PdfErrorCode, kTextListFileFailed);
        return false;
    }
    bool ok = true;
    // Each listed picture reports 40 with its index; the loop stops at the first failed write or
    // at a cancel.
    for (std::size_t i = 0; ok && i < job.pictures.size() && !cancelFlag_.load(); ++i) {
        ok = WriteAll(fd, job.pictures[i].path + "\n");
        if (ok)
            Progress(kProgressListed, static_cast<int>(i), job.pictures[i].path);
    }
    // The descriptor is closed on every path, and a failed close also fails the list.
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        Error(kImg2PdfErrorCode, kTextListWriteFailed);
    return ok && !cancelFlag_.load();
}

bool CImg2PdfScript::RunChild(const Img2PdfRequest& request, const Job& job)
{
    CChildProcess child;
    const bool toFd = request.outputFd >= 0;
    // With a caller's descriptor, the child gets it as kChildPassedFd and the script writes to
    // that /dev/fd path.
    const std::string output = toFd ? "/dev/fd/" + std::to_string(kChildPassedFd) : request.outputFile;
    const int started = child.Start(CommandLine(job.listFile, output, job.uniformWidthOf),
                                    {{"PYTHONIOENCODING", "UTF-8"}, {"PYTHONUNBUFFERED", "1"}}, request.outputFd);
    if (started != kChildStarted) {
        // The missing interpreter's path is given as detail only when it was not found.
        Error(kImg2PdfErrorCode, kTextStartFailed, started == kChildNotFound ? locations_.pythonExe : std::string());
        return false;
    }
    const std::size_t count = job.pictures.size();
    // The script counts pictures from 1. With count 3, line number 2 reports 100 for index 1.
    CProgressLines lines([&](std::uint64_t n) {
        // Numbers outside 1..count are not ours to show.
        if (n >= 1 && n <= count)
            Progress(kProgressWritten, static_cast<int>(n - 1), job.pictures[n - 1].path);
    });
    while (!cancelFlag_.load()) {
        int exitCode = 0;
        // The exit is checked before the read, so output written just before exiting is still read
        // before the result is judged.
        const bool exited = child.TryReap(exitCode);
        if (!exited)
            child.WaitForOutput(kPollMilliseconds);
        std::string output;
        // A read failure kills the child rather than leaving it running with no reader.
        if (!child.ReadAvailable(output)) {
            child.Terminate();
            Error(kImg2PdfErrorCode, kTextReadFailed);
            return false;
        }
        lines.Feed(output);
        if (!exited)
            continue;
        // Called once, after the child's last output has been fed.
        lines.Finish();
        if (exitCode != 0) {
            // The script's own exit code becomes the error code, with its last other output line
            // as detail.
            Error(exitCode, kTextScriptFailed, lines.LastOtherLine());
            return false;
        }
        return CheckOutput(request);
    }
    // Only a cancel leaves the loop, and the child is terminated before Run reports it.
    child.Terminate();
    return false;
}

bool CImg2PdfScript::CheckOutput(const Img2PdfRequest& request)
{
    // A script that ends well must have written a PDF; an empty reservation is no result.
    char head[5] = {};
    ssize_t got = -1;
    if (request.outputFd >= 0) {
        // pread reads at offset 0 without moving the descriptor's shared offset.
        got = ::pread(request.outputFd, head, sizeof head, 0);
    } else if (const int fd = ::open(request.outputFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); fd >= 0) {
        got = ::pread(fd, head, sizeof head, 0);
        ::close(fd);
    }
    // Fewer than 5 bytes, including an empty file, count as no PDF.
    if (got == static_cast<ssize_t>(sizeof head) && std::string(head, sizeof head) == "%PDF-")
        return true;
    Error(kImg2PdfErrorCode, kTextScriptFailed, "no PDF was written");
    return false;
}

void CImg2PdfScript::Cleanup(Job& job)
{
    if (!job.listFile.empty())
        RemoveFile(job.listFile);
    for (const PreparedPicture& picture : job.pictures) {
        if (picture.temporary)
            RemoveFile(picture.path);
    }
    // Clearing the job means a second call finds nothing left to remove.
    job = {};
}

} // namespace pictavo
