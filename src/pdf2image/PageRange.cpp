/*
 * Turns page-range text into runs of pages without listing single pages. Tokens splits on commas,
 * Number reads digits with saturation, ParseToken makes a page, a range or an open range, and Norm
 * maps each number into 1..pageCount. ParsePageRange adds the runs in the order typed.
 * ParseCustomPageList applies the stricter rule. Normalized sorts and merges the runs, and
 * PageListText writes merged runs back as text.
 */
#include "pdf2image/PageRange.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

namespace pictavo {

namespace {

// A cap for parsed numbers: above any int page count, yet small enough that v * 10 + 9 never
// overflows int64.
constexpr std::int64_t kSaturate = std::int64_t{1} << 40;

// Splits on ',' and drops white space inside each token; empty tokens are skipped.
std::vector<std::string> Tokens(const std::string& text)
{
    // "1 - 3, ,5" gives the tokens "1-3" and "5".
    std::vector<std::string> out;
    std::string cur;
    auto flush = [&] {
        if (!cur.empty())
            out.push_back(cur);
        cur.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ',') {
            flush();
            continue;
        }
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            continue;
        // No-break space (C2 A0) and the ideographic space (E3 80 80) count as white space too.
        std::string_view rest(text.data() + i, text.size() - i);
        if (rest.starts_with("\xC2\xA0")) {
            // Advances by one less than the sequence length; the loop's ++i steps over the last
            // byte.
            i += 1;
            continue;
        }
        if (rest.starts_with("\xE3\x80\x80")) {
            i += 2;
            continue;
        }
        cur.push_back(static_cast<char>(c));
    }
    flush();
    return out;
}

// Reads "-?[0-9]+" covering the whole of `s`; large values saturate instead of overflowing.
std::optional<std::int64_t> Number(std::string_view s, bool allowSign)
{
    bool neg = false;
    // A lone "-" gives nullopt because nothing is left after the sign, and "-0" reads as 0.
    if (allowSign && !s.empty() && s.front() == '-') {
        neg = true;
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = std::min(kSaturate, v * 10 + (c - '0'));
    }
    return neg ? -v : v;
}

struct Pair {
    std::int64_t a;
    std::optional<std::int64_t> b;  // none: open end ("a-")
    bool isRange;
};

// One token of the grammar: "n", "a-b" or "a-", where a and b may carry a minus sign.
std::optional<Pair> ParseToken(std::string_view t, bool allowSign)
{
    // A plain number is tried first. Otherwise "-3-" skips its sign, splits at index 2 into a = -3
    // with an empty right side, and becomes an open range; "3--1" gives a = 3, b = -1.
    if (auto v = Number(t, allowSign))
        return Pair{*v, std::nullopt, false};
    // The separating '-' is the first one after an optional leading sign.
    std::size_t from = (allowSign && !t.empty() && t.front() == '-') ? 1 : 0;
    std::size_t dash = t.find('-', from);
    if (dash == std::string_view::npos)
        return std::nullopt;
    auto a = Number(t.substr(0, dash), allowSign);
    if (!a)
        return std::nullopt;
    std::string_view right = t.substr(dash + 1);
    if (right.empty())
        return Pair{*a, std::nullopt, true};
    auto b = Number(right, allowSign);
    if (!b)
        return std::nullopt;
    return Pair{*a, b, true};
}

// With count 10: 12 → 10, 0 → 1, -3 → -3 + 10 + 1 = 8, -20 → 1. So "-3-" means pages 8 to 10.
int Norm(std::int64_t v, int count)
{
    if (v >= 1)
        return static_cast<int>(std::min<std::int64_t>(v, count));
    if (v == 0)
        return 1;
    return static_cast<int>(std::max<std::int64_t>(1, v + count + 1));
}

} // namespace

void CPageRanges::Add(PageRun run)
{
    // Empty runs are dropped, so "5-2" adds nothing.
    if (run.first <= run.last)
        runs_.push_back(run);
}

bool CPageRanges::Empty() const
{
    return std::none_of(runs_.begin(), runs_.end(), [](const PageRun& r) { return r.first <= r.last; });
}

std::int64_t CPageRanges::Count() const
{
    std::int64_t n = 0;
    for (const PageRun& r : runs_)
        if (r.first <= r.last)
            n += (static_cast<std::int64_t>(r.last) - r.first) / r.step + 1;
    return n;
}

CPageRanges CPageRanges::Normalized() const
{
    std::vector<PageRun> dense;
    std::vector<PageRun> stepped;
    for (const PageRun& r : runs_) {
        if (r.first > r.last)
            continue;
        if (r.step == 1 || r.first == r.last)
            dense.push_back({r.first, r.last, 1});
        else
            stepped.push_back(r);
    }
    // Stepped runs only come from "odd"/"even", which stand alone in their text.
    if (!stepped.empty() && dense.empty() && stepped.size() == 1)
        return CPageRanges(stepped);
    for (const PageRun& r : stepped)  // general case: spell them out (never reached by the grammar)
        for (std::int64_t p = r.first; p <= r.last; p += r.step)
            dense.push_back({static_cast<int>(p), static_cast<int>(p), 1});
    std::sort(dense.begin(), dense.end(), [](const PageRun& x, const PageRun& y) { return x.first < y.first; });
    std::vector<PageRun> merged;
    for (const PageRun& r : dense) {
        // Runs that touch or overlap merge, compared in int64 so that last + 1 cannot overflow;
        // the sorted runs 1-3, 4-4, 5-7 become 1-7.
        if (!merged.empty() && static_cast<std::int64_t>(r.first) <= static_cast<std::int64_t>(merged.back().last) + 1)
            merged.back().last = std::max(merged.back().last, r.last);
        else
            merged.push_back(r);
    }
    return CPageRanges(std::move(merged));
}

std::vector<int> CPageRanges::ToVector(std::size_t limit) const
{
    std::vector<int> out;
    ForEach([&](int p) {
        if (out.size() >= limit)
            return false;
        out.push_back(p);
        return true;
    });
    return out;
}

CPageRanges ParsePageRange(int pageCount, const std::string& text)
{
    CPageRanges out;
    if (pageCount <= 0)
        return out;
    // "odd" and "even" match only as the whole text. " odd" is tokenized to "odd", which
    // ParseToken rejects, so it selects nothing. "even" on a 1-page file gives {2, 1, 2}, which
    // Add drops.
    if (text == "odd") {
        out.Add({1, pageCount, 2});
        return out;
    }
    if (text == "even") {
        out.Add({2, pageCount, 2});
        return out;
    }
    for (const std::string& token : Tokens(text)) {
        auto pair = ParseToken(token, true);
        // Unreadable tokens are skipped silently.
        if (!pair)
            continue;
        int a = Norm(pair->a, pageCount);
        if (!pair->isRange)
            out.Add({a, a, 1});
        else
            out.Add({a, pair->b ? Norm(*pair->b, pageCount) : pageCount, 1});
    }
    return out;
}

CustomPageList ParseCustomPageList(int pageCount, const std::string& text)
{
    CustomPageList out;
    if (pageCount <= 0 || text.empty())
        return out;
    CPageRanges accepted;
    for (const std::string& token : Tokens(text)) {
        auto pair = ParseToken(token, false);
        // Signs and open ends are refused. Tokens outside 1..pageCount or reversed are dropped,
        // which also drops saturated numbers and keeps the int casts in range. With 5 pages,
        // "3,1-2,9,4-" keeps "3" and "1-2": normalized is "3,1-2" in typed order, while pages
        // becomes the merged run 1-3.
        if (!pair || (pair->isRange && !pair->b))
            continue;
        std::int64_t a = pair->a;
        std::int64_t b = pair->isRange ? *pair->b : a;
        if (a < 1 || b > pageCount || a > b)
            continue;
        accepted.Add({static_cast<int>(a), static_cast<int>(b), 1});
        if (!out.normalized.empty())
            out.normalized += ',';
        out.normalized += (a == b) ? std::to_string(a) : std::to_string(a) + "-" + std::to_string(b);
    }
    out.pages = accepted.Normalized();
    return out;
}

std::string PageListText(const CPageRanges& normalizedPages)
{
    std::string out;
    auto add = [&](std::string piece) {
        if (!out.empty())
            out += ',';
        out += piece;
    };
    for (const PageRun& r : normalizedPages.Runs()) {
        if (r.first > r.last)
            continue;
        // Runs of three or more pages become "a-b"; shorter and stepped runs are written page by
        // page, so runs 1-2 and 4-7 give "1,2,4-7".
        if (r.step == 1 && r.last - r.first >= 2) {
            add(std::to_string(r.first) + "-" + std::to_string(r.last));
            continue;
        }
        for (std::int64_t p = r.first; p <= r.last; p += r.step)
            add(std::to_string(p));
    }
    return out;
}

} // namespace pictavo
