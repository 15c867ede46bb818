/*
 * Runs one image-to-PDF mission on its worker thread. It picks the output folder, opens an unnamed
 * output file, hands the pictures to a CImg2PdfScript runner and gives the PDF its name only after
 * the script succeeds. In single-PDF mode the mission's own item drives the run, and the other
 * listed items travel along in involved_. Those items get their per-picture progress, errors and
 * final state from this mission. involved_ is filled before the runner starts, because the
 * runner's callbacks, Stem and FinishOthers all read it.
 */
#include "image2pdf/CImage2PDFMission.h"

#include "framework/AtomicOutput.h"
#include "framework/MissionController.h"
#include "framework/Naming.h"

#include <algorithm>
#include <filesystem>

namespace pictavo {
namespace {

// Run's return value when no output folder or output file can be had; the item itself is failed
// with code -3 through FailWith.
constexpr int kRunOutputFolderError = -22;

// Errors go into `ec` and are dropped, so a missing file is no failure.
void RemoveFile(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace

// The runner's callbacks capture `this`, so the runner must not outlive the mission; it is a
// member, so it never does.
CImage2PDFMission::CImage2PDFMission(CImage2PDFFileItem& item, Image2PDFChoice choice, const CImage2PDFList* list,
                                     Img2PdfLocations locations)
    : CMissionBase(item), item_(item), choice_(std::move(choice)), list_(list), runner_(std::move(locations))
{
    // The path argument is ignored: progress is tied to rows by the picture's index.
    runner_.onProgress = [this](double percent, int index, const std::string&) { OnRunnerProgress(percent, index); };
    runner_.onError = [this](int code, const std::string& message, const std::string&) {
        OnRunnerError(code, message);
    };
}

// Folder rules are shared with other modules through MissionOutputFolder; this only picks the
// choice's fields.
std::string CImage2PDFMission::OutputFolder(const std::string& source, const Image2PDFChoice& choice)
{
    return MissionOutputFolder(source, choice.outputType, choice.outputdir, choice.doneCreatDir);
}

// Outside single-PDF mode, or without a list, only the mission's own item takes part. Otherwise
// the list is taken in its current order, and the item goes in front when it is not listed. With
// list [b, c] and unlisted item a, the result is [a, b, c], and the PDF is named after a.
std::vector<CImage2PDFFileItem*> CImage2PDFMission::InvolvedItems() const
{
    if (!Single() || !list_)
        return {&item_};
    std::vector<CImage2PDFFileItem*> items = list_->Items();
    if (std::find(items.begin(), items.end(), &item_) == items.end())
        items.insert(items.begin(), &item_);
    return items;
}

int CImage2PDFMission::Run()
{
    // The item is reset before anything can fail, so an output path or progress from an earlier
    // run never shows.
    item_.SetOutputPath({});
    item_.progress.store(0.0);
    const std::string folder = OutputFolder(item_.sourcePath, choice_);
    // Checked before BeginRun: an unusable folder fails the item without starting a run.
    if (folder.empty() || !CreateFolderTree(folder)) {
        FailWith(kCodeImage2PDFOutputError, kTextImage2PDFOutputError);
        return kRunOutputFolderError;
    }
    // When BeginRun refuses, FinishRun still closes the run, and Run reports 0 as for any finished
    // mission.
    if (!BeginRun()) {
        FinishRun();
        return 0;
    }
    involved_ = InvolvedItems();
    // The script writes into a file without a name, which gets its name only when whole: a
    // failure, a cancel or a kill leaves nothing under a PDF's name.
    CAtomicOutput pdf;
    // involved_ goes back to the mission's own item before the failure is reported, since the
    // other rows have not been started.
    if (!pdf.Open(folder)) {
        involved_ = {&item_};
        FailWith(kCodeImage2PDFOutputError, kTextImage2PDFOutputError);
        return kRunOutputFolderError;
    }
    // Until the PDF has its name, the rows show the name it asks for.
    const std::string wanted = folder + Stem() + ".pdf";
    // Marks every involved row as converting from here on, so progress and errors reported by the
    // runner land on started rows.
    StartInvolved(wanted);

    Img2PdfRequest request;
    for (const CImage2PDFFileItem* item : involved_)
        request.pictures.push_back(item->sourcePath);
    // request.pictures is built from involved_ in the same order, so the runner's picture index is
    // also an index into involved_.
    pdf.SetMode(OutputModeFor(request.pictures));  // open only as far as every picture is
    request.outputFolder = folder;
    request.outputFile = wanted; // named in messages only
    // The runner passes this descriptor to the child, so the script writes into the unnamed file,
    // not into `wanted`.
    request.outputFd = pdf.Fd();
    request.compress = choice_.iscompressimage;
    request.uniformWidth = choice_.isuniformwidth;
    request.optionFlag = choice_.optionFlag;
    std::string output;
    // A cancel that arrives after the script has finished still stops the file from getting its
    // name.
    if (runner_.Run(request) && !IsCancelled()) {
        // Commit may pick a name other than `wanted`; the rows then show the name actually given.
        // An empty result means no name could be had.
        output = pdf.Commit(Stem(), "pdf");
        if (output.empty())
            OnRunnerError(kCodeImage2PDFOutputError, kTextImage2PDFOutputError);
        for (CImage2PDFFileItem* item : involved_)
            item->SetOutputPath(output);
    }
    // Called on every path once the file was opened, whether or not Commit gave it a name.
    pdf.Discard();

    // The other rows are finished only after FinishRun has settled how the mission ended, so they
    // mirror its outcome.
    const RunEnd end = FinishRun();
    FinishOthers(end);
    if (end != RunEnd::Succeeded && !output.empty())
        RemoveFile(output); // a cancel that came after the name was given
    return 0;
}

std::string CImage2PDFMission::Stem() const
{
    // A single-PDF stem comes from the first involved title. With first title "a" it is "a_合并",
    // and the file is "a_合并.pdf".
    return Single() && !involved_.empty() ? involved_.front()->title + kMergedSuffix : item_.title;
}

// Every involved row shows the wanted name and restarts at 0 progress. Other rows also lose old
// errors and become converting, queued.
void CImage2PDFMission::StartInvolved(const std::string& output)
{
    for (CImage2PDFFileItem* item : involved_) {
        item->SetOutputPath(output);
        item->progress.store(0.0);
        if (item == &item_)
            continue; // BeginRun has started it (or a cancel has stopped it meanwhile)
        item->ClearError();
        item->status.store(kStatusConverting);
        item->phase.store(kPhaseQueued);
    }
}

void CImage2PDFMission::OnRunnerProgress(double percent, int index)
{
    // In single-PDF mode each index is one picture's row; a value out of range falls back to the
    // mission's overall progress.
    if (Single() && index >= 0 && static_cast<std::size_t>(index) < involved_.size())
        involved_[static_cast<std::size_t>(index)]->progress.store(percent);
    else
        OnProgress(percent);
}

// Outside single-PDF mode the runner's code reaches OnError unchanged.
void CImage2PDFMission::OnRunnerError(std::int32_t code, const std::string& message)
{
    if (!Single()) {
        OnError(code, message);
        return;
    }
    // In single-PDF mode every row gets the same message with code -1, whatever the script's exit
    // code was. Only the mission's own item goes through OnError; the others get it directly.
    for (CImage2PDFFileItem* item : involved_) {
        if (item == &item_)
            OnError(kImg2PdfErrorCode, message);
        else
            item->SetError(kImg2PdfErrorCode, message);
    }
}

void CImage2PDFMission::FinishOthers(RunEnd end)
{
    // Read once before the loop, so every failed row gets the same text.
    const std::string lastError = LastError();
    for (CImage2PDFFileItem* item : involved_) {
        if (item == &item_)
            continue;
        item->phase.store(kPhaseFinished);
        // A cancel returns the other rows to waiting instead of leaving them failed.
        if (end == RunEnd::Cancelled) {
            item->ReturnToWaiting();
            item->result.store(kResultCancelled);
        } else if (end == RunEnd::Failed) {
            // The error text, status, output path and result change together under the item's
            // lock. An error the row already holds is kept rather than overwritten.
            std::lock_guard<std::mutex> guard(item->lock);
            if (item->errorText.empty()) {
                item->errorCode.store(kImg2PdfErrorCode);
                item->errorText = lastError;
            }
            item->status.store(kStatusFailed);
            item->outputPath.clear();
            item->result.store(kResultFailure);
        } else {
            // Success clears any error a row got during the run and shows it complete.
            item->ClearError();
            item->status.store(kStatusSucceeded);
            item->progress.store(100.0);
            item->result.store(kResultSuccess);
        }
    }
}

} // namespace pictavo
