#pragma once
// A few roff requests of the man macros, with the escaping they need.
#include <ostream>
#include <string>
#include <string_view>

namespace pictavo::cli {

class Roff {
public:
    explicit Roff(std::ostream& out) : out_(out) {}

    void Title(std::string_view name, std::string_view version);
    void Section(std::string_view name);
    void Subsection(std::string_view name);
    // Filled text; '\n' inside counts as a space.
    void Para(std::string_view text);
    // A tagged paragraph: `tag` in bold, `arg` in italics after it.
    void Tagged(std::string_view tag, std::string_view arg, std::string_view text);
    // Lines kept as they are (commands, usage).
    void Verbatim(std::string_view text);

    // Backslashes and dashes escaped, newlines turned into spaces.
    static std::string Escape(std::string_view text);

private:
    std::ostream& out_;
};

} // namespace pictavo::cli
