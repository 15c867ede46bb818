/*
 * Runs one piece of work on several threads at once, each over its own CPdfDocument. Member 0 uses
 * the document given at construction; the others reopen it on first use and keep it for later
 * rounds. Start launches a round, Wait joins it, and the destructor waits as well.
 */
#include "pdf2image/RenderTeam.h"

#include <algorithm>

namespace pictavo {

// A size of zero or less still makes a team of one.
CRenderTeam::CRenderTeam(CPdfDocument& first, int size) : first_(first), docs_(static_cast<size_t>(std::max(size, 1)))
{
}

CRenderTeam::~CRenderTeam()
{
    Wait();
}

void CRenderTeam::Start(const Work& work)
{
    // Joining first ensures no thread from the previous round still reads work_ when it is
    // replaced.
    Wait();
    work_ = work;
    for (int m = 0; m < Size(); ++m)
        threads_.emplace_back([this, m] {
            if (m == 0) {
                work_(first_, 0);
                return;
            }
            std::unique_ptr<CPdfDocument>& doc = docs_[static_cast<size_t>(m)];
            // When Reopen fails, this member skips the round and tries again at the next Start.
            if (!doc)
                doc = first_.Reopen();
            if (doc)
                work_(*doc, m);
        });
}

void CRenderTeam::Wait()
{
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
}

int RenderTeamSize(int requested, std::int64_t jobs)
{
    int n = requested > 0 ? requested : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // With no request and 8 hardware threads, 3 jobs give 3 members and 100 jobs give 8; the count
    // never exceeds 16.
    return static_cast<int>(std::clamp<std::int64_t>(jobs, 1, std::min(n, 16)));
}

} // namespace pictavo
