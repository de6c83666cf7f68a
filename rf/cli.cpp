// Command-line parsing on CLI11, its errors turned into "--option: what is
// wrong", and the readers of number options.
#include "rf/cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "rf/format.h"
#include "rf/site.h"

namespace rf {

namespace {

// The name that starts a CLI11 message ("--orders: 1 required TEXT missing").
std::string option_in(const std::string& message) { return message.substr(0, message.find(':')); }

// An option bound to a list of values: CLI11 lets it take any number.
bool is_list(const CLI::Option& o) { return !o.get_positional() && o.get_expected_max() > 1; }

std::string positional_name(const CLI::App& app) {
    for (const CLI::Option* o : app.get_options())
        if (o->get_positional()) return o->get_name();
    return {};
}

// A number of at least 0, and for a frequency below frequency_limit.
double bounded_value(std::string_view option, std::string_view text, bool frequency) {
    const std::string o(option), shown = shown_value(text);
    const auto v = whole_number(text);
    if (!v) throw UsageError(o + ": " + (text.empty() ? std::string("an empty value") : shown) + " is not a number");
    if (frequency && !(*v < frequency_limit)) throw UsageError(o + ": " + shown + " " + std::string(out_of_range_text));
    if (!std::isfinite(*v)) throw UsageError(o + ": " + shown + " is out of range");
    if (*v < 0) throw UsageError(o + ": " + shown + " is negative");
    return *v + 0.0;  // no negative zero
}

}  // namespace

bool asks_for(const std::vector<std::string>& args, std::initializer_list<std::string_view> names) {
    for (const auto& a : args) {
        if (a == "--") return false;
        if (std::find(names.begin(), names.end(), a) != names.end()) return true;
    }
    return false;
}

Asked help_or_version(const std::vector<std::string>& args) {
    if (asks_for(args, {"--help", "-h"})) return Asked::help;
    return asks_for(args, {"--version"}) ? Asked::version : Asked::nothing;
}

void parse_command_line(CLI::App& app, const std::vector<std::string>& args) {
    // CLI11 would read "--csv=no" as a flag turned off and "--orders=" as
    // asking for the next argument: neither is what was meant.
    for (const auto& a : args) {
        if (a == "--") break;
        const auto eq = a.find('=');
        if (a.rfind("--", 0) != 0 || eq == std::string::npos) continue;
        const std::string name = a.substr(0, eq);
        const CLI::Option* o = app.get_option_no_throw(name);
        if (!o) throw UsageError(shown_value(name == "--" ? a : name) + ": no such option");
        if (o->get_expected_max() == 0) throw UsageError(name + ": takes no value");
        if (eq + 1 == a.size()) throw UsageError(name + ": needs a value");
    }
    // Every value is kept, so that one given twice is seen below rather
    // than silently replaced; a list takes one value each time, so that
    // "--range 1-2 3-4" is a stray argument rather than two ranges.
    for (CLI::Option* o : app.get_options()) {
        if (o->get_expected_max() != 0) o->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        if (is_list(*o)) o->allow_extra_args(false);
    }
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them from the back
    try {
        app.parse(reversed);
    } catch (const CLI::ExtrasError&) {
        for (const auto& extra : app.remaining()) {
            if (extra == "--") continue;
            if (extra.size() > 1 && extra[0] == '-') throw UsageError(shown_value(extra) + ": no such option");
            const std::string positional = positional_name(app);
            throw UsageError(shown_value(extra) + (positional.empty() ? ": not expected" : ": more than one " + positional));
        }
        throw UsageError("an argument is not expected");
    } catch (const CLI::ArgumentMismatch& e) {
        throw UsageError(option_in(e.what()) + ": needs a value");
    } catch (const CLI::Error& e) {
        throw UsageError(e.what());
    }
    for (const CLI::Option* o : app.get_options())
        if (!o->get_positional() && !is_list(*o) && o->count() > 1)
            throw UsageError(o->get_name() + ": given more than once");
}

std::string one_of(const std::vector<std::string>& args, std::initializer_list<std::string_view> choices,
                   std::string_view what) {
    std::string given;
    for (const std::string& a : args) {
        if (a == "--") break;
        if (std::find(choices.begin(), choices.end(), a) == choices.end()) continue;
        if (!given.empty()) throw UsageError(a + ": one " + std::string(what) + " only, and " + given + " is given");
        given = a;
    }
    return given;
}

double number_value(std::string_view option, std::string_view text) { return bounded_value(option, text, false); }

double frequency_value(std::string_view option, std::string_view text) { return bounded_value(option, text, true); }

long long whole_value(std::string_view option, std::string_view text, long long low, long long high) {
    const std::string o(option), shown = shown_value(text);
    const auto v = whole_number(text);
    if (!v || !std::isfinite(*v) || *v != std::floor(*v) ||
        text.find_first_of(".eE") != std::string_view::npos)
        throw UsageError(o + ": " + (text.empty() ? std::string("an empty value") : shown) +
                         " is not a whole number");
    const bool open_ended = high == std::numeric_limits<long long>::max();
    if (*v < double(low) && open_ended) throw UsageError(o + ": " + shown + " is less than " + std::to_string(low));
    if (*v >= 9e18 && open_ended) throw UsageError(o + ": " + shown + " is out of range");
    if (*v < double(low) || *v > double(high))
        throw UsageError(o + ": " + shown + " is not from " + std::to_string(low) + " to " + std::to_string(high));
    return static_cast<long long>(*v);
}

}  // namespace rf
