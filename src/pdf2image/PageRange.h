#pragma once
// The page-range grammar ("1-3,5", "-3-", "odd") and the stricter custom-list rule.
// A range is kept as runs of pages, never as one number per page: a damaged file may claim
// billions of pages, and "1-" must not turn into billions of numbers.
#include <cstdint>
#include <string>
#include <vector>

namespace pictavo {

// Pages first, first + step, ... up to last (1-based, inclusive). Empty when first > last.
struct PageRun {
    int first = 1;
    int last = 0;
    int step = 1;

    bool operator==(const PageRun&) const = default;
};

// A list of page runs. ParsePageRange gives them in the order found, possibly overlapping;
// Normalized() sorts them and merges overlaps so that each page comes once, ascending.
class CPageRanges {
public:
    CPageRanges() = default;
    explicit CPageRanges(std::vector<PageRun> runs) : runs_(std::move(runs)) {}

    const std::vector<PageRun>& Runs() const { return runs_; }
    void Add(PageRun run);
    bool Empty() const;
    // Number of pages, counting repeats.
    std::int64_t Count() const;
    CPageRanges Normalized() const;

    // Calls fn(page) for every page in order until it returns false; returns false then.
    template <class Fn>
    bool ForEach(Fn&& fn) const
    {
        for (const PageRun& r : runs_)
            for (std::int64_t p = r.first; p <= r.last; p += r.step)
                if (!fn(static_cast<int>(p)))
                    return false;
        return true;
    }
    // At most `limit` pages, in order (for tests and small lists).
    std::vector<int> ToVector(std::size_t limit = 100000) const;

private:
    std::vector<PageRun> runs_;
};

// The renderer's grammar. Number 0 (and -0) stands for the first page, so that no text can
// name a page past the end.
CPageRanges ParsePageRange(int pageCount, const std::string& text);

// The custom-list rule of the page-selection dialog: only positive pages inside the document.
struct CustomPageList {
    CPageRanges pages;       // sorted, each page once
    std::string normalized;  // the kept tokens, joined by ","
};
CustomPageList ParseCustomPageList(int pageCount, const std::string& text);

// "1,2,5" for a small list, as the dialog writes a custom selection; runs of consecutive pages
// are written as "a-b" so that the text stays short for long lists.
std::string PageListText(const CPageRanges& normalizedPages);

} // namespace pictavo
