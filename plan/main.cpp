// straymix-plan: reads the options, builds the problem, searches, checks the
// set and writes it.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "plan/build.h"
#include "plan/check.h"
#include "plan/options.h"
#include "plan/output.h"
#include "plan/picture.h"
#include "plan/search.h"
#include "rf/site.h"

namespace {

int usage_error(const std::string& what) {
    std::fprintf(stderr, "straymix-plan: %s\n%s\n", what.c_str(), plan::usage_line);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    plan::Options opt;
    try {
        opt = plan::parse_args(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const plan::UsageError& e) {
        return usage_error(e.what());
    }
    if (opt.help) {
        std::fputs(plan::help_text, stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("straymix-plan %s\n", STRAYMIX_VERSION);
        return 0;
    }
    try {
        plan::Setup setup;
        try {
            setup = plan::build_problem(opt);
        } catch (const plan::UsageError& e) {
            return usage_error(e.what());
        } catch (const rf::InputError& e) {
            std::fprintf(stderr, "straymix-plan: %s\n", e.what());
            return 2;
        } catch (const plan::FileError& e) {
            std::fprintf(stderr, "straymix-plan: %s\n", e.what());
            return 2;
        }
        const bool tty = ::isatty(STDERR_FILENO);
        bool progress_shown = false;
        int calls = 0;
        setup.search.progress = [&](const std::string& line) {
            // A terminal's line is rewritten each second; a log gets one
            // line every five.
            if (!tty && ++calls % 5 != 1) return;
            std::fprintf(stderr, tty ? "\rstraymix-plan: %s\033[K" : "straymix-plan: %s\n", line.c_str());
            progress_shown = true;
        };
        plan::PlanResult result = plan::search(setup.problem, setup.search);
        if (progress_shown && tty) std::fputs("\r\033[K", stderr);
        std::vector<plan::Chosen> set;
        for (std::size_t i = 0; i < result.chosen.size(); ++i) set.push_back({result.group_of[i], result.freq[i]});
        plan::CheckResult check = plan::check_plan(setup.problem, set);
        if (!check.broken.empty()) {
            // The search and the check disagree: nothing is written.
            std::fprintf(stderr, "straymix-plan: internal error: the set breaks a rule: %s\n", check.broken[0].c_str());
            return 1;
        }
        plan::Report report{setup.problem, result, check, opt.prove};
        if (opt.site_file) {
            std::ofstream site(*opt.site_file, std::ios::binary);
            site << plan::write_site(report);
            site.close();
            if (!site) {
                std::fprintf(stderr, "straymix-plan: %s: cannot be written\n", opt.site_file->c_str());
                return 1;
            }
        }
        if (opt.svg_file) {
            try {
                plan::plan_picture(report, plan::tv_bands(opt.tv), setup.search.threads).save(*opt.svg_file);
            } catch (const rf::svg::WriteError& e) {
                std::fprintf(stderr, "straymix-plan: %s\n", e.what());
                return 1;
            }
        }
        std::string text = opt.format == plan::Format::csv    ? plan::write_csv(report)
                           : opt.format == plan::Format::json ? plan::write_json(report)
                                                              : plan::write_text(report);
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "straymix-plan: cannot write the output\n");
            return 1;
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "straymix-plan: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "straymix-plan: %s\n", e.what());
        return 1;
    }
    return 0;
}
