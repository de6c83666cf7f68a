// The command lines of the programs: CLI11 parses them, and every error
// comes out in one form, "--option: what is wrong", for the caller to print
// before its usage line.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rf/format.h"  // shown_value, with which the messages show values

namespace CLI {
class App;
}

namespace rf {

// Anything on the command line that cannot be used; what() names the option
// (or the argument) and what is wrong with it.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Whether one of `names` (such as "--help", "-h") stands among the arguments
// before a "--": asked before parsing, so that it wins over any error.
bool asks_for(const std::vector<std::string>& args, std::initializer_list<std::string_view> names);

// Whether the arguments ask for the help ("--help", "-h") or the version
// ("--version"), the help first: either wins over any error.
enum class Asked { nothing, help, version };
Asked help_or_version(const std::vector<std::string>& args);

// Parses the arguments after the program's name into `app`, whose options
// take one value each or none (flags); an option bound to a list of values
// (such as a range that may be given again and again) takes one value each
// time it is given, the values kept in their order.  Throws UsageError for
// an unknown option, a missing value, a value given to a flag, an option
// other than a list given twice and an argument too many.
void parse_command_line(CLI::App& app, const std::vector<std::string>& args);

// Which of `choices` (such as the output formats "--csv", "--json") the
// arguments before a "--" name, "" for none; a second one is a UsageError
// naming both: "--json: one output format only, and --csv is given".
std::string one_of(const std::vector<std::string>& args, std::initializer_list<std::string_view> choices,
                   std::string_view what = "output format");

// An option's value as a finite number of at least 0, read with a decimal
// point whatever the locale: "--width: abc is not a number".
double number_value(std::string_view option, std::string_view text);

// The same for a frequency or a bandwidth, which is also below
// rf::frequency_limit: "--victim: 1e20 is out of range (below 1e15)".
double frequency_value(std::string_view option, std::string_view text);

// An option's value as a whole number from `low` to `high`.
long long whole_value(std::string_view option, std::string_view text, long long low, long long high);

}  // namespace rf
