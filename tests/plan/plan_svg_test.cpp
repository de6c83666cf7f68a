// straymix-plan --svg end to end: the real binary draws a microphone plan
// around a TV channel with a fixed station; the file parses as XML, the
// renderer draws it, and its pixels show the channels in their groups'
// colours, the TV channel hatched and the guards wide enough to see.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "plan/build.h"
#include "plan/check.h"
#include "plan/options.h"
#include "plan/output.h"
#include "plan/picture.h"
#include "support/svg_image.h"

#ifdef STRAYMIX_PLAN_BIN

namespace {

namespace fs = std::filesystem;
using namespace sx_test;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int run(const std::string& args, const fs::path& out) {
    const std::string cmd = std::string(STRAYMIX_PLAN_BIN) + " " + args + " >'" + out.string() + "' 2>/dev/null";
    return std::system(cmd.c_str());
}

// The colour that the legend gives an entry.
std::string legend_colour(const std::string& svg, const std::string& entry) {
    std::smatch m;
    const std::regex r("fill=\"(#[0-9a-f]{6})\"[^>]*/><text [^>]*>" + entry + "</text>");
    return std::regex_search(svg, m, r) ? m[1].str() : std::string();
}

Rgb tinted(Rgb c, double t) {
    auto mix = [t](int v) { return static_cast<int>(std::lround(v + (255 - v) * t)); };
    return {mix(c.r), mix(c.g), mix(c.b)};
}

bool neutral_grey(Rgb c) { return c.r == c.g && c.g == c.b && c.r > 120 && c.r < 250; }

TEST(PlanPicture, MicsAroundATvChannelDrawnByGroupWithTheChannelHatchedAndGuardsInView) {
    NEED_RENDERER();
    const auto dir = temp_dir();
    std::ofstream(dir / "fixed.csv") << "name,freq,role,bandwidth\nTV link,490.5,tx,0.2\nIFB rx,474.2,rx,0.2\n";
    std::ofstream(dir / "groups.csv") << "name,count,ranges,step,tx_tx,im3,im3x3\n"
                                         "mics,8,470-494,0.025,0.4,0.1,0.05\n"
                                         "iem,5,470-494,0.025,0.6,0.15,0.05\n";
    const std::string args = "--groups " + (dir / "groups.csv").string() + " --tv eu:22 --fixed " +
                             (dir / "fixed.csv").string() + " --iterations 200 --seed 2 --threads 2 --csv";
    const auto svg_path = dir / "plan.svg";
    ASSERT_EQ(run(args + " --svg " + svg_path.string(), dir / "with.csv"), 0);
    ASSERT_EQ(run(args, dir / "without.csv"), 0);
    const std::string csv = slurp(dir / "with.csv");
    EXPECT_EQ(csv, slurp(dir / "without.csv")) << "the plan changes with --svg";
    ASSERT_EQ(std::system(("xmllint --noout '" + svg_path.string() + "'").c_str()), 0);
    const std::string svg = slurp(svg_path);
    EXPECT_EQ(svg.find("<script"), std::string::npos);
    EXPECT_EQ(svg.find("href"), std::string::npos);
    EXPECT_NE(svg.find(">TV 22</text>"), std::string::npos);
    EXPECT_NE(svg.find(">TV link</text>"), std::string::npos);

    // The layout as the program made it, from the same problem and the set
    // it wrote.
    std::vector<std::string> argv;
    std::istringstream words(args);
    for (std::string w; words >> w;) argv.push_back(w);
    const plan::Options opt = plan::parse_args(argv);
    const plan::Setup setup = plan::build_problem(opt);
    plan::PlanResult res;
    std::vector<plan::Chosen> set;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    std::vector<std::string> group_name;
    for (; std::getline(lines, line);) {
        const std::string group = line.substr(0, line.find(','));
        const std::string rest = line.substr(line.find(',', line.find(',') + 1) + 1);
        const double f = std::stod(rest.substr(0, rest.find(',')));
        const int g = group == "mics" ? 0 : 1;
        res.group_of.push_back(g);
        res.freq.push_back(std::llround(f * setup.problem.scale));
        set.push_back({g, res.freq.back()});
        group_name.push_back(group);
    }
    ASSERT_GE(set.size(), 10u) << csv;
    const plan::CheckResult check = plan::check_plan(setup.problem, set);
    const plan::Report report{setup.problem, res, check, false};
    const rf::svg::Layout l = rf::svg::lay_out(plan::describe_plan(report, plan::tv_bands(opt.tv)));
    ASSERT_GE(l.panels.size(), 2u) << "no zoomed panel";

    const Image img = render_file(svg_path);
    ASSERT_EQ(img.width, l.width);
    ASSERT_EQ(img.height, l.height);
    const Rgb colour[] = {rgb_of(legend_colour(svg, "mics")), rgb_of(legend_colour(svg, "iem"))};
    ASSERT_NE(colour[0], colour[1]);

    // Every channel's column in every panel that holds it, in its group's
    // colour on the carriers' strip.
    for (std::size_t i = 0; i < set.size(); ++i) {
        const double f = setup.problem.unit(res.freq[i]);
        int shown = 0;
        for (const auto& p : l.panels) {
            if (f < p.low || f > p.high) continue;
            ++shown;
            const int x = static_cast<int>(std::floor(p.x_of(f)));
            EXPECT_EQ(img.at(x, (p.strip_top + p.strip_bottom) / 2), colour[res.group_of[i]])
                << group_name[i] << " at " << f << " in panel " << p.low << "-" << p.high;
        }
        EXPECT_GE(shown, 2) << f << ": in the overview and a zoom";
    }

    // TV 22 (478-486 MHz) hatched in grey in the overview, a range without
    // exclusion not.
    const rf::svg::Panel& all = l.panels[0];
    auto grey_share = [&](double lo, double hi) {
        int grey = 0, n = 0;
        for (int x = static_cast<int>(all.x_of(lo)); x < all.x_of(hi); ++x)
            for (int y = all.plot_top + 6; y < all.plot_bottom - 1; ++y, ++n) grey += neutral_grey(img.at(x, y));
        return static_cast<double>(grey) / n;
    };
    EXPECT_GT(grey_share(478.5, 485.5), 0.4);
    EXPECT_LT(grey_share(488.6, 490.2), 0.05);

    // In a zoom, each channel's guard is tinted in its group's colour at
    // least guard_pixels wide (the narrowest guard here is 0.1 each side).
    for (std::size_t i = 0; i < set.size(); ++i) {
        const double f = setup.problem.unit(res.freq[i]);
        for (std::size_t k = 1; k < l.panels.size(); ++k) {
            const auto& p = l.panels[k];
            if (f < p.low || f > p.high) continue;
            const Rgb guard = tinted(colour[res.group_of[i]], 0.75);
            int tinted_columns = 0;
            for (int x = static_cast<int>(p.x_of(f - 0.1)); x <= p.x_of(f + 0.1); ++x)
                tinted_columns += img.at(x, p.plot_top + 7) == guard;
            EXPECT_GE(tinted_columns, plan::guard_pixels) << f;
        }
    }
}

// The set the program wrote, read back from its CSV, as the report it drew.
struct Drawn {
    plan::Options opt;
    plan::Setup setup;
    plan::PlanResult res;
    std::vector<std::string> names;
};
Drawn read_back(const std::string& args, const std::string& csv) {
    Drawn d;
    std::vector<std::string> argv;
    std::istringstream words(args);
    for (std::string w; words >> w;) argv.push_back(w);
    d.opt = plan::parse_args(argv);
    d.setup = plan::build_problem(d.opt);
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    for (; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
        int g = 0;
        while (d.setup.problem.groups[static_cast<std::size_t>(g)].name != f[0]) ++g;
        d.res.group_of.push_back(g);
        d.res.freq.push_back(std::llround(std::stod(f[2]) * d.setup.problem.scale));
        d.res.spare.push_back(f.size() > 5 && f[5] == "yes");
        d.names.push_back(f[1]);
    }
    return d;
}

// A plan to hand over: two stages' groups on two stretches of band, the
// crew's names, a measured trace.  Every channel is labelled with its name
// and frequency over the marks, the trace and its threshold are drawn in
// every panel, and no zoomed panel spans the gap between the stretches.
TEST(PlanPicture, NamesFrequenciesAndTheTraceOverTheMarksOnTwoStretches) {
    const auto dir = temp_dir();
    std::ofstream(dir / "groups.csv") << "name,count,ranges,step,tx_tx,im3,im3x3\n"
                                         "stage,5,470-490,0.025,0.4,0.05,0.05\n"
                                         "iem,4,500-520,0.025,0.6,0.05,0.05\n";
    std::ofstream(dir / "names.csv") << "group,name\nstage,Lead vocal\nstage,Guitar\nstage,Bass\niem,Drums mix\n";
    std::ofstream trace(dir / "trace.csv");
    trace << "Frequency (MHz),Level (dBm)\n";
    for (int i = 0; i <= 100; ++i) trace << 470 + 0.5 * i << "," << (i == 37 ? -60 : -100 - i % 3) << "\n";
    trace.close();
    const std::string args = "--groups " + (dir / "groups.csv").string() + " --names " + (dir / "names.csv").string() +
                             " --trace " + (dir / "trace.csv").string() + " --threshold -85 --iterations 50 --seed 3" +
                             " --threads 2 --csv";
    const auto svg_path = dir / "plan.svg";
    ASSERT_EQ(run(args + " --svg " + svg_path.string(), dir / "plan.csv"), 0);
    const std::string svg = slurp(svg_path), csv = slurp(dir / "plan.csv");
    const Drawn d = read_back(args, csv);
    ASSERT_EQ(d.res.freq.size(), 9u) << csv;
    EXPECT_EQ(d.names[0], "Lead vocal") << csv;
    EXPECT_EQ(d.names[5], "Drums mix") << csv;
    EXPECT_EQ(d.names[3], "stage 4") << csv;

    // Each panel: its marks, then the trace and the threshold, then the
    // labels, upright, each the channel's name and frequency.
    std::vector<std::string> panels;
    for (std::size_t at = svg.find("<g>\n<g shape-rendering"); at != std::string::npos;) {
        const std::size_t next = svg.find("<g>\n<g shape-rendering", at + 1);
        panels.push_back(svg.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    ASSERT_GE(panels.size(), 3u) << "no zoomed panels";
    for (const std::string& panel : panels) {
        const std::size_t trace_at = panel.find("stroke=\"#2b2b2b\" stroke-width=\"1\" fill=\"none\"");
        ASSERT_NE(trace_at, std::string::npos);
        EXPECT_NE(panel.find(">-85.0 dBm</text>"), std::string::npos);
        const std::size_t first_label = panel.find("rotate(-90)");
        if (first_label == std::string::npos) continue;
        EXPECT_LT(trace_at, first_label);
        EXPECT_EQ(panel.find("<path fill=", first_label), std::string::npos) << "a mark over a label";
    }
    for (std::size_t i = 0; i < d.names.size(); ++i) {
        char f[32];
        std::snprintf(f, sizeof f, "%.3f", d.setup.problem.unit(d.res.freq[i]));
        EXPECT_NE(svg.find("rotate(-90)\">" + d.names[i] + " " + f + "</text>"), std::string::npos) << d.names[i];
    }

    const plan::CheckResult check = plan::check_set(d.setup.problem, d.res);
    const plan::Report report{d.setup.problem, d.res, check, false};
    const rf::svg::Layout l = rf::svg::lay_out(plan::describe_plan(report, {}));
    ASSERT_EQ(l.panels.size(), panels.size());
    for (std::size_t k = 1; k < l.panels.size(); ++k)
        EXPECT_FALSE(l.panels[k].low < 490 && l.panels[k].high > 500) << l.panels[k].low << "-" << l.panels[k].high;
}

// A set large enough to bin its three-tone products on several threads
// draws the same picture as on one.
TEST(PlanPicture, ThreadsDrawTheSamePicture) {
    plan::Options opt = plan::parse_args({"--range", "400-600", "--step", "0.025", "--im3", "0.1", "--im3x3", "0.05"});
    const plan::Setup setup = plan::build_problem(opt);
    plan::PlanResult res;
    std::vector<plan::Chosen> set;
    for (int i = 0; i < 90; ++i) {
        const plan::Tick f = std::llround((400 + 2.2 * i + 0.0125 * (i * i % 7)) * setup.problem.scale);
        res.group_of.push_back(0);
        res.freq.push_back(f);
        set.push_back({0, f});
    }
    const plan::CheckResult check = plan::check_plan(setup.problem, set);
    const plan::Report report{setup.problem, res, check, false};
    auto svg = [&](unsigned threads) {
        std::ostringstream out;
        const rf::svg::Picture pic = plan::plan_picture(report, {}, threads);
        EXPECT_EQ(pic.marks(), 90u * 89 + 90u * 89 / 2 * 88);
        pic.write(out);
        return out.str();
    };
    EXPECT_EQ(svg(1), svg(4));
}

}  // namespace

#endif
