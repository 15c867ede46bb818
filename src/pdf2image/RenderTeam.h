#pragma once
// Threads that draw pages of one PDF at the same time. Every member has its own document over
// the file's shared bytes (poppler documents are not shared between threads) and keeps it, with
// its warm font caches, for the whole file.
#include "pdf2image/PdfDocument.h"

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace pictavo {

class CRenderTeam {
public:
    using Work = std::function<void(CPdfDocument& doc, int member)>;

    // `size` members (at least 1); member 0 draws with `first`, the others open their own copy
    // the first time they work.
    CRenderTeam(CPdfDocument& first, int size);
    ~CRenderTeam();  // waits for running work
    CRenderTeam(const CRenderTeam&) = delete;
    CRenderTeam& operator=(const CRenderTeam&) = delete;

    int Size() const { return static_cast<int>(docs_.size()); }
    // Starts `work` on every member at once; a member whose copy cannot be opened sits out.
    void Start(const Work& work);
    // Waits until every member's work has returned.
    void Wait();
    void Run(const Work& work)
    {
        Start(work);
        Wait();
    }

private:
    CPdfDocument& first_;
    std::vector<std::unique_ptr<CPdfDocument>> docs_;  // [0] stays empty: that is first_
    std::vector<std::thread> threads_;
    Work work_;
};

// Members for a file: one per core unless `requested` is positive, never more than `jobs`.
int RenderTeamSize(int requested, std::int64_t jobs);

} // namespace pictavo
