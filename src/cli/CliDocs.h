#pragma once
// The manual pages of the three commands and the bash completion of pictavo-cli, written from
// the help tables, so that --help, the manuals and the completion never disagree.
#include <ostream>
#include <string>

namespace pictavo::cli {

void WriteCliManual(std::ostream& out);
void WriteWindowManual(std::ostream& out);
// `usage` is the helper's own usage text, as it prints it.
void WriteShellManual(std::ostream& out, const std::string& usage);
void WriteCliCompletion(std::ostream& out);

} // namespace pictavo::cli
