/*
 * Shared helpers for module options: they read an option's value and parse a bounded whole number,
 * and report every mistake as a UsageError that names the option.
 */
#include "cli/CliModule.h"

#include <charconv>

namespace pictavo::cli {

const std::string& OptionValue(const std::vector<std::string>& args, std::size_t i)
{
    if (i + 1 >= args.size())
        throw UsageError(args[i] + " needs a value");
    return args[i + 1];
}

int ParseIntOption(const std::string& option, const std::string& value, int min, int max)
{
    int v = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    // Rejects overflow, empty text and values outside [min, max], and also trailing text such as
    // "300dpi", because end then stops short of the text's end; from_chars takes no leading '+' or
    // space.
    if (ec != std::errc() || end != value.data() + value.size() || v < min || v > max)
        throw UsageError(option + " takes a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not '" + value + "'");
    return v;
}

} // namespace pictavo::cli
