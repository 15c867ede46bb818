/*
 * Writes man-macro requests to the stream given at construction. Text passes through Escape, so
 * backslashes, dashes and a leading dot or apostrophe cannot be read as roff syntax. Title is
 * meant to come first, followed by sections, paragraphs, tagged items and verbatim blocks in
 * reading order.
 */
#include "cli/Roff.h"

#include <cctype>

namespace pictavo::cli {

std::string Roff::Escape(std::string_view text)
{
    std::string s;
    for (char c : text) {
        // A backslash becomes \e and a dash becomes \-, so option names such as --dpi print as
        // plain minus signs.
        if (c == '\\')
            s += "\\e";
        else if (c == '-')
            s += "\\-";
        else if (c == '\n')
            s += ' ';
        else
            s += c;
    }
    // A line starting with a dot or an apostrophe would be read as a request.
    if (!s.empty() && (s[0] == '.' || s[0] == '\''))
        s.insert(0, "\\&");
    return s;
}

void Roff::Title(std::string_view name, std::string_view version)
{
    std::string upper;
    for (char c : name)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Tells preconv the encoding: the pages quote Chinese menu titles.
    out_ << ".\\\" -*- coding: UTF-8 -*-\n";
    // The name is uppercased before escaping, so "pictavo-cli" becomes "PICTAVO\-CLI" in section
    // 1.
    out_ << ".TH " << Escape(upper) << " 1 \"\" \"Pictavo " << version << "\" \"User Commands\"\n";
}

void Roff::Section(std::string_view name)
{
    out_ << ".SH \"" << name << "\"\n";
}

void Roff::Subsection(std::string_view name)
{
    out_ << ".SS \"" << name << "\"\n";
}

void Roff::Para(std::string_view text)
{
    out_ << ".PP\n" << Escape(text) << '\n';
}

void Roff::Tagged(std::string_view tag, std::string_view arg, std::string_view text)
{
    out_ << ".TP\n\\fB" << Escape(tag) << "\\fR";
    if (!arg.empty())
        out_ << " \\fI" << Escape(arg) << "\\fR";
    out_ << '\n' << Escape(text) << '\n';
}

void Roff::Verbatim(std::string_view text)
{
    out_ << ".PP\n.nf\n";
    std::size_t from = 0;
    // Each line is escaped on its own, so a dot at the start of any line is guarded; "a\nb\n"
    // gives two lines, because the loop stops once from reaches the end.
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos)
            end = text.size();
        out_ << Escape(text.substr(from, end - from)) << '\n';
        from = end + 1;
    }
    out_ << ".fi\n";
}

} // namespace pictavo::cli
