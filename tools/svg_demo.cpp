// svg_demo: draws the two kinds of spectrum picture from made-up but
// realistic sites, for the README and for judging the drawing by eye:
//   svg_demo site.svg plan.svg
// site.svg: an FM mast with aviation, VHF and UHF receivers and its
// products of orders 2 to 5 near them; plan.svg: wireless microphones in
// 470-608 MHz around TV channels, three groups, two fixed stations, and the
// third-order products of the set with a guard around each member.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rf/output_file.h"
#include "rf/products.h"
#include "rf/svg.h"

namespace {

using rf::svg::Band;
using rf::svg::Carrier;
using rf::svg::Picture;
using rf::svg::Spectrum;

// Into `path`, whole or not at all.
void save(const Picture& pic, const std::string& path) {
    rf::OutputFile file(path);
    pic.write([&](std::string_view piece) { file.write(piece); });
    file.commit();
}

struct Station {
    const char* name;
    double freq, bw;
};

// Every product of two or three transmitters up to order 5 that falls into
// a receiver's window, by the scan's rule; each found product is a mark.
void site_picture(const std::string& path) {
    const std::vector<Station> tx = {
        {"KAAA", 88.5, 0.2},  {"KBBB", 89.9, 0.2},  {"KCCC", 91.3, 0.2},  {"KDDD", 93.7, 0.2},
        {"KEEE", 94.5, 0.2},  {"KFFF", 96.1, 0.2},  {"KGGG", 97.3, 0.2},  {"KHHH", 98.9, 0.2},
        {"KIII", 100.7, 0.2}, {"KJJJ", 102.5, 0.2}, {"KKKK", 104.3, 0.2}, {"KLLL", 106.7, 0.2},
    };
    const std::vector<Station> rx = {
        {"ATIS 118.05", 118.05, 0.025}, {"Tower 119.7", 119.7, 0.025}, {"Guard 121.5", 121.5, 0.025},
        {"Approach 124.3", 124.3, 0.025}, {"Fire 154.43", 154.43, 0.0125}, {"STL 450.5", 450.5, 0.025},
        {"Off-air monitor", 95.3, 0.2},
    };
    Spectrum s;
    s.title = "Hilltop FM mast: intermodulation products at the receivers";
    s.notes = {"12 FM transmitters, 7 receivers; products of orders 2 to 5 of two and three transmitters"};
    s.unit = "MHz";
    // The site as the scan reads it, handed over as the scan will.
    rf::Site site;
    for (const auto& t : tx) site.tx.push_back({t.name, t.freq, t.bw, 0});
    for (const auto& r : rx) site.rx.push_back({r.name, r.freq, r.bw, 0});
    rf::Orders orders;
    orders.mask = 1u << 2 | 1u << 3 | 1u << 4 | 1u << 5;
    rf::svg::add_site(s, site, orders);
    const auto class_of = rf::svg::add_order_classes(s, orders);
    Picture pic(s);
    auto hit = [&](double p, int order) {
        for (const auto& r : rx) {
            if (rf::in_window(p, r.freq, rf::window_slack(r.freq, r.bw, 0.2, order))) {
                pic.add_mark(std::abs(p), 0, class_of[static_cast<std::size_t>(order)]);
                return;
            }
        }
    };
    const int n = static_cast<int>(tx.size());
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            if (a == b) continue;
            for (int m = 1; m <= 4; ++m)
                for (int k = -4; k <= 4; ++k) {
                    const int order = m + std::abs(k);
                    if (k == 0 || order > 5 || (k > 0 && a > b)) continue;
                    hit(m * tx[a].freq + k * tx[b].freq, order);
                }
            for (int c = 0; c < n; ++c)
                if (c != a && c != b && a < b) hit(tx[a].freq + tx[b].freq - tx[c].freq, 3);
        }
    save(pic, path);
}

// A greedy plan: candidates on a 25 kHz raster, each kept when it is at
// least the spacing from every member and no third-order product of the
// set comes within the guard of a member.
void plan_picture(const std::string& path) {
    const double step = 0.025, spacing = 0.4, guard = 0.2, guard3 = 0.05;
    struct Group {
        const char* name;
        double low, high;
        int want;
    };
    const std::vector<Group> groups = {{"handheld mics", 470, 530, 24}, {"in-ear monitors", 536, 572, 16},
                                       {"production talkback", 578, 608, 12}};
    struct Tv {
        int ch;
        double low;
    };
    std::vector<Tv> tv;
    for (int ch : {22, 25, 26, 31, 34, 36}) tv.push_back({ch, 470 + 8.0 * (ch - 21)});
    std::vector<double> member;
    std::vector<int> group_of;
    const std::vector<double> fixed = {498.25, 563.0};
    auto free_of = [&](double f) {
        for (const auto& t : tv)
            if (f > t.low - 0.1 && f < t.low + 8 + 0.1) return false;
        return true;
    };
    // The product p of the parents x, y, z lands within g of another member.
    auto lands_near = [](const std::vector<double>& sorted, double p, double g, double x, double y, double z) {
        for (auto it = std::lower_bound(sorted.begin(), sorted.end(), p - g); it != sorted.end() && *it < p + g; ++it)
            if (*it != x && *it != y && *it != z && std::abs(*it - p) < g) return true;
        return false;
    };
    auto fits = [&](double c) {
        std::vector<double> all = member;
        all.insert(all.end(), fixed.begin(), fixed.end());
        for (double a : all)
            if (std::abs(a - c) < spacing) return false;
        all.push_back(c);
        std::sort(all.begin(), all.end());
        for (double a : all)
            for (double b : all) {
                if (a == b) continue;
                if (lands_near(all, 2 * a - b, guard, a, b, b)) return false;
                if (a < b)
                    for (double d : all)
                        if (d != a && d != b && lands_near(all, a + b - d, guard3, a, b, d)) return false;
            }
        return true;
    };
    std::srand(7);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        int got = 0;
        for (int tries = 0; tries < 4000 && got < groups[g].want; ++tries) {
            const int slots = static_cast<int>((groups[g].high - groups[g].low) / step);
            const double f = groups[g].low + step * (std::rand() % (slots + 1));
            if (!free_of(f) || !fits(f)) continue;
            member.push_back(f);
            group_of.push_back(static_cast<int>(g));
            ++got;
        }
    }
    Spectrum s;
    s.title = "Event plan: wireless channels in 470-608 MHz";
    s.notes = {std::to_string(member.size()) + " channels in three groups, two fixed stations, TV channels excluded",
               "spacing 0.4 MHz; guards around each channel 0.2 MHz for two-tone, 0.05 MHz for three-tone third-order "
               "products"};
    s.unit = "MHz";
    for (const auto& g : groups) {
        s.groups.push_back({g.name, ""});
        s.ranges.push_back({g.low, g.high, "", 0});
    }
    for (const auto& t : tv) s.exclusions.push_back({t.low, t.low + 8, "TV " + std::to_string(t.ch), 0});
    for (std::size_t i = 0; i < member.size(); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%.3f", member[i]);
        s.carriers.push_back({member[i], 0.2, name, group_of[i], false});
        s.guards.push_back({member[i] - guard, member[i] + guard, "", group_of[i]});
    }
    s.carriers.push_back({fixed[0], 0.2, "TV link", 0, true});
    s.carriers.push_back({fixed[1], 0.2, "Venue PA", 0, true});
    s.classes = {rf::svg::order_class(3), {"three-tone 3rd", "#59a14f"}};
    s.stand_out_label = "inside a guard";
    Picture pic(s);
    std::vector<double> all = member;
    all.insert(all.end(), fixed.begin(), fixed.end());
    std::sort(all.begin(), all.end());
    for (double a : all)
        for (double b : all) {
            if (a == b) continue;
            pic.add_mark(2 * a - b, 0, 0, lands_near(all, 2 * a - b, guard, a, b, b));
            for (double c : all)
                if (c != a && c != b && a < b) pic.add_mark(a + b - c, 0, 1, lands_near(all, a + b - c, guard3, a, b, c));
        }
    save(pic, path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: svg_demo SITE.svg PLAN.svg\n");
        return 2;
    }
    try {
        site_picture(argv[1]);
        plan_picture(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "svg_demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
