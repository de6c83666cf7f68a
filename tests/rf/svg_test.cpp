// The spectrum pictures: the panels' rule, the ticks, the text's escaping,
// the file's bound, and the drawing itself, rendered by a
// real SVG renderer (rsvg-convert) and read back pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "support/files.h"
#include "support/svg_image.h"
#include "rf/products.h"
#include "rf/svg.h"

namespace {

namespace fs = std::filesystem;
using namespace rf::svg;
using namespace sx_test;

std::string svg_of(const Picture& pic) {
    std::ostringstream out;
    pic.write(out);
    return out.str();
}

fs::path save_text(const fs::path& dir, const std::string& name, const std::string& text) {
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

Image render(const Picture& pic, const fs::path& dir) { return render_file(save_text(dir, "picture.svg", svg_of(pic))); }

// An FM mast: twelve stations in 88-108 MHz, a receiver in the aviation
// band at 121.5 MHz and a UHF link at 450.5 MHz.
Spectrum fm_mast() {
    Spectrum s;
    s.title = "Hilltop";
    s.unit = "MHz";
    const double fm[] = {88.5, 89.9, 91.3, 93.7, 94.5, 96.1, 97.3, 98.9, 100.7, 102.5, 104.3, 106.7};
    for (double f : fm) s.carriers.push_back({f, 0.2, "FM " + std::to_string(f).substr(0, 5), 0, false});
    for (double r : {121.5, 450.5}) {
        s.windows.push_back({r - 0.0125, r + 0.0125, "rx", 0});
        const double reach = rf::window_slack(r, 0.025, 0.2, 5);
        s.reach.push_back({r - reach, r + reach, "", 0});
    }
    for (int o : {2, 3, 5}) s.classes.push_back(order_class(o));
    return s;
}

// Which panel holds a frequency, -1 none.
int panel_of(const Layout& l, double f) {
    for (std::size_t i = 0; i < l.panels.size(); ++i)
        if (f >= l.panels[i].low && f <= l.panels[i].high) return static_cast<int>(i);
    return -1;
}

// The plots' frames found in the image, independently of the layout: runs
// of dark pixels at least 100 tall in the column of their left edge.
int frames_in(const Image& img, int x) {
    int frames = 0, run = 0;
    for (int y = 0; y < img.height; ++y) {
        run = img.at(x, y).dark() ? run + 1 : 0;
        if (run == 100) ++frames;
    }
    return frames;
}

TEST(SvgPicture, MultiBandSiteDrawnOnePanelPerBandWithItsCarriersAndMarks) {
    NEED_RENDERER();
    const auto dir = temp_dir();
    Picture pic(fm_mast());
    const Layout& l = pic.layout();
    ASSERT_EQ(l.panels.size(), 3u);
    EXPECT_EQ(panel_of(l, 88.5), panel_of(l, 106.7));
    EXPECT_NE(panel_of(l, 106.7), panel_of(l, 121.5));
    EXPECT_NE(panel_of(l, 121.5), panel_of(l, 450.5));
    // Three products of order 3 in one bin at 121.5, one that stands out at 450.4.
    for (int i = 0; i < 3; ++i) pic.add_mark(121.5, 0, 1);
    pic.add_mark(450.4, 0, 2, true);
    const Image img = render(pic, dir);
    ASSERT_EQ(img.width, l.width);
    ASSERT_EQ(img.height, l.height);
    EXPECT_EQ(frames_in(img, l.panels[0].x0 - 1), 3);

    const Rgb carrier = rgb_of("#1f3b73");
    const Panel& fm = l.panels[static_cast<std::size_t>(panel_of(l, 98.9))];
    const int strip = (fm.strip_top + fm.strip_bottom) / 2;
    for (double f : {88.5, 98.9, 106.7}) {
        const int first = static_cast<int>(std::floor(fm.x_of(f - 0.1))), last = static_cast<int>(std::ceil(fm.x_of(f + 0.1)));
        for (int x = first; x < last; ++x) EXPECT_EQ(img.at(x, strip), carrier) << f << " at column " << x;
    }
    // Between 100.7 and 102.5 nothing is drawn in the strip or the plot.
    for (int x = static_cast<int>(fm.x_of(101.0)); x < fm.x_of(102.2); ++x) {
        EXPECT_EQ(img.at(x, strip), white) << x;
        EXPECT_EQ(img.at(x, fm.plot_bottom - 3), white) << x;
    }

    // The mark's bin in order 3's colour from the axis up, the scale's top
    // (3 products) reached; the bins beside it white.
    const Panel& air = l.panels[static_cast<std::size_t>(panel_of(l, 121.5))];
    const int bin = air.bin_of(121.5), x = air.x0 + bin * Panel::bin_width;
    const Rgb order3 = rgb_of(order_colour(3));
    for (int dx = 0; dx < Panel::bin_width; ++dx) {
        EXPECT_EQ(img.at(x + dx, air.plot_bottom - 1), order3);
        EXPECT_EQ(img.at(x + dx, air.plot_top + 8), order3);
    }
    for (int dx : {-6, -3, 3 + Panel::bin_width, 6 + Panel::bin_width})
        EXPECT_NE(img.at(x + dx, air.plot_bottom - 1), order3) << dx;
    EXPECT_EQ(img.at(x + 40, air.plot_bottom - 1), white);

    // What stands out is marked in red at the top of its column.
    const Panel& uhf = l.panels[static_cast<std::size_t>(panel_of(l, 450.4))];
    const int ux = uhf.x0 + uhf.bin_of(450.4) * Panel::bin_width;
    EXPECT_EQ(img.at(ux, uhf.plot_top + 2), rgb_of("#d62728"));
    EXPECT_EQ(img.at(ux, uhf.plot_bottom - 1), rgb_of(order_colour(5)));
    EXPECT_EQ(img.at(ux + 12, uhf.plot_top + 2), white);
}

TEST(SvgPicture, EveryClassInABinShowsTheTallestBehind) {
    NEED_RENDERER();
    const auto dir = temp_dir();
    Spectrum s;
    s.ranges.push_back({100, 110, "", 0});
    s.classes = {order_class(3), order_class(5)};
    Picture pic(s);
    for (int i = 0; i < 8; ++i) pic.add_mark(105, 0, 1);  // order 5: 8 products
    for (int i = 0; i < 2; ++i) pic.add_mark(105, 0, 0);  // order 3: 2, drawn over it
    pic.add_mark(107, 0, 0);                              // order 3 alone: 1
    pic.add_mark(103, 0, 0);                              // one of each: neither hides the other
    pic.add_mark(103, 0, 1);
    const Image img = render(pic, dir);
    const Panel& p = pic.layout().panels.at(0);
    const int x = p.x0 + p.bin_of(105) * Panel::bin_width, x1 = p.x0 + p.bin_of(107) * Panel::bin_width;
    auto height_of = [&](int col, Rgb c) {
        int h = 0;
        for (int y = p.plot_top; y < p.plot_bottom; ++y) h += img.at(col, y) == c;
        return h;
    };
    const Rgb o3 = rgb_of(order_colour(3)), o5 = rgb_of(order_colour(5));
    const int plot = p.plot_bottom - p.plot_top;
    EXPECT_EQ(img.at(x, p.plot_bottom - 1), o3);
    EXPECT_NEAR(height_of(x, o3), plot * 2 / 8, 2);
    EXPECT_NEAR(height_of(x, o5), plot * 6 / 8, 2);
    EXPECT_NEAR(height_of(x1, o3), plot / 8, 2);
    const int x2 = p.x0 + p.bin_of(103) * Panel::bin_width;
    EXPECT_GE(height_of(x2, o3), plot / 8 - 4);
    EXPECT_GE(height_of(x2, o5), 2);
    EXPECT_EQ(height_of(x2, o3) + height_of(x2, o5), height_of(x1, o3));
}

TEST(SvgPicture, LevelsSetTheHeightsAndTheThresholdIsDrawn) {
    NEED_RENDERER();
    const auto dir = temp_dir();
    Spectrum s;
    s.windows.push_back({150, 151, "rx", 0});
    s.classes = {order_class(3)};
    s.heights = Heights::level;
    s.level_unit = "dBm";
    s.threshold = -100;
    s.stand_out_label = "above -100 dBm";
    Picture pic(s);
    pic.add_mark(150.2, -120, 0);
    pic.add_mark(150.2, -125, 0);  // the bin shows its highest level
    pic.add_mark(150.8, -80, 0, true);
    EXPECT_THROW(pic.add_mark(150.5, std::nan(""), 0), BadSpectrum);
    const Image img = render(pic, dir);
    const Panel& p = pic.layout().panels.at(0);
    auto top_of = [&](double f) {
        const int x = p.x0 + p.bin_of(f) * Panel::bin_width;
        int y = p.plot_bottom - 1;
        while (y > p.plot_top && img.at(x, y - 1) != rgb_of("#d4e4f4") && img.at(x, y - 1) != white) --y;
        return p.plot_bottom - y;
    };
    const int low = top_of(150.2), high = top_of(150.8);
    EXPECT_GT(low, 0);
    EXPECT_GT(high, low + 20);
    // The dashed threshold line crosses the plot between the two bars' tops.
    int red = 0, red_y = -1;
    for (int y = p.plot_top + 8; y < p.plot_bottom; ++y) {
        int n = 0;
        for (int x = p.x0; x < p.x0 + 200; ++x) n += img.at(x, y) == rgb_of("#d62728");
        if (n > red) red = n, red_y = y;
    }
    EXPECT_GT(red, 50);
    EXPECT_GT(p.plot_bottom - red_y, low);
    EXPECT_LT(p.plot_bottom - red_y, high);
}

// Expected panels for sites of several shapes.
TEST(SvgLayout, PanelsFollowTheClustersOfFrequencies) {
    auto carriers = [](std::vector<double> fs, double bw) {
        Spectrum s;
        for (double f : fs) s.carriers.push_back({f, bw, "", 0, false});
        return s;
    };
    Spectrum air = fm_mast();
    air.windows.clear();
    air.reach.clear();
    for (double r : {118.05, 119.7, 121.5, 124.3, 127.8, 132.0, 136.9}) air.windows.push_back({r - 0.0125, r + 0.0125, "", 0});
    air.windows.push_back({450.5, 450.525, "", 0});
    std::vector<double> uhf;
    for (int i = 0; i < 1000; ++i) uhf.push_back(400 + 0.1 * i);
    struct Case {
        const char* what;
        Spectrum s;
        std::size_t panels;
    } cases[] = {
        {"FM, one aviation receiver, a UHF link", fm_mast(), 3},
        {"FM with the whole aviation band beside it, a UHF link", air, 2},
        {"1,000 channels across 400-500 MHz", carriers(uhf, 0.0125), 1},
        {"two carriers without bandwidth 100 kHz apart", carriers({100.0, 100.1}, 0), 1},
        {"one carrier without bandwidth", carriers({450}, 0), 1},
        {"a carrier in each decade", carriers({1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8}, 0), max_panels},
        {"nothing", Spectrum{}, 0},
    };
    for (const auto& c : cases) {
        const Layout l = lay_out(c.s);
        EXPECT_EQ(l.panels.size(), c.panels) << c.what;
        for (std::size_t i = 0; i < l.panels.size(); ++i) {
            const Panel& p = l.panels[i];
            EXPECT_LT(p.low, p.high) << c.what;
            if (i > 0) {
                EXPECT_LT(l.panels[i - 1].high, p.low) << c.what;
                EXPECT_GT(p.label_top, l.panels[i - 1].axis_y) << c.what;
            }
        }
        for (const auto& k : c.s.carriers) EXPECT_GE(panel_of(l, k.freq), 0) << c.what << ": " << k.freq;
        EXPECT_LE(l.panels.empty() ? 0 : l.panels.back().axis_y, l.height) << c.what;
    }
}

// The ticks' labels of a panel, read from the document.
std::vector<std::string> tick_labels(const std::string& svg, const Panel& p) {
    char y[32];
    std::snprintf(y, sizeof y, "%d.0", p.axis_y + 14);
    const std::regex tick("<text x=\"[0-9.]+\" y=\"" + std::string(y) + "\" text-anchor=\"middle\">([^<]*)</text>");
    std::vector<std::string> labels;
    for (std::sregex_iterator it(svg.begin(), svg.end(), tick), end; it != end; ++it) labels.push_back((*it)[1]);
    return labels;
}

// Views given replace the clusters, in their order: an overview and a zoom
// inside it both bin a mark that both hold, and the picture draws it in each.
TEST(SvgLayout, ViewsGiveThePanelsInTheirOrderAndOverlappingOnesBinAMarkInEach) {
    NEED_RENDERER();
    Spectrum s = fm_mast();
    s.views = {{121, 122, "", 0}, {80, 460, "", 0}};
    Picture pic(s);
    const Layout& l = pic.layout();
    ASSERT_EQ(l.panels.size(), 2u);
    EXPECT_EQ(l.panels[0].low, 121);
    EXPECT_EQ(l.panels[0].high, 122);
    EXPECT_EQ(l.panels[1].low, 80);
    EXPECT_LT(l.panels[0].axis_y, l.panels[1].plot_top);
    pic.add_mark(121.5, 0, 1);
    pic.add_mark(300, 0, 1);
    pic.add_mark(470, 0, 1);
    EXPECT_EQ(pic.marks(), 3u);
    EXPECT_EQ(pic.marks_outside(), 1u);
    const Image img = render(pic, temp_dir());
    const Rgb order3 = rgb_of(order_colour(3));
    for (const Panel& p : l.panels)
        EXPECT_EQ(img.at(p.x0 + p.bin_of(121.5) * Panel::bin_width, p.plot_bottom - 1), order3) << p.low;
    // Without views the same spectrum is laid out by its clusters.
    EXPECT_EQ(lay_out(fm_mast()).panels.size(), 3u);
}

// A panel zoomed in on a tenth of a kHz, under bands that reach hundreds of
// MHz past it: their ends lie billions of columns away, and each band still
// covers the panel's columns up to where it ends there.
TEST(SvgLayout, BandsFarPastAZoomedPanelCoverItUpToTheirEnds) {
    const double low = 470, high = 470.0001, mid = 470.00005;
    const struct {
        double from, to;
        bool from_left, to_right;  // the band reaches past the panel's edge
    } cases[] = {{0, 1e6, true, true}, {0, mid, true, false}, {mid, 1e6, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        Spectrum s;
        s.views = {{low, high, "", 0}};
        s.ranges = {{c.from, c.to, "", 0}};
        s.classes.push_back(order_class(3));
        const Picture pic(s);
        const Panel& p = pic.layout().panels.at(0);
        ASSERT_GT(std::abs(p.x_of(c.from_left ? c.from : c.to)), 1e9);  // past what an int holds, times columns
        const int first = c.from_left ? 0 : static_cast<int>(std::floor(p.x_of(c.from) - p.x0));
        const int last = c.to_right ? p.columns : static_cast<int>(std::ceil(p.x_of(c.to) - p.x0));
        const std::string svg = svg_of(pic);
        const std::string group = "<g fill=\"#f7f1dc\">";
        const auto at = svg.find(group);
        ASSERT_NE(at, std::string::npos);
        const std::string rects = svg.substr(at + group.size(), svg.find("</g>", at) - at - group.size());
        EXPECT_EQ(rects, "<rect x=\"" + std::to_string(p.x0 + first) + "\" y=\"" + std::to_string(p.plot_top) +
                             "\" width=\"" + std::to_string(last - first) + "\" height=\"" +
                             std::to_string(p.plot_bottom - p.plot_top) + "\"/>");
    }
}

TEST(SvgLayout, TicksStepByOneTwoOrFiveAndShowTheDecimalsTheyNeed) {
    const struct {
        double low, high;
    } spans[] = {{88, 108}, {450, 451}, {121.49, 121.51}, {470, 608}, {88e6, 108e6}, {1e-3, 2e-3}, {0.5, 30}};
    for (const auto& sp : spans) {
        Spectrum s;
        s.ranges.push_back({sp.low, sp.high, "", 0});
        Picture pic(s);
        const Panel& p = pic.layout().panels.at(0);
        const auto labels = tick_labels(svg_of(pic), p);
        ASSERT_GE(labels.size(), 4u) << sp.low;
        EXPECT_LE(labels.size(), 16u) << sp.low;
        const auto point = labels[0].find('.');
        const std::size_t decimals = point == std::string::npos ? 0 : labels[0].size() - point - 1;
        std::vector<double> v;
        for (const auto& t : labels) {
            const auto pt = t.find('.');
            EXPECT_EQ(pt == std::string::npos ? 0 : t.size() - pt - 1, decimals) << t;
            v.push_back(std::stod(t));
        }
        const double step = v[1] - v[0];
        const double mant = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        EXPECT_TRUE(std::abs(mant - 1) < 1e-6 || std::abs(mant - 2) < 1e-6 || std::abs(mant - 5) < 1e-6) << step;
        // No more decimals than the step needs, and no fewer.
        const int needed = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
        EXPECT_EQ(static_cast<int>(decimals), needed) << labels[0] << " step " << step;
        for (std::size_t i = 1; i < v.size(); ++i) EXPECT_NEAR(v[i] - v[i - 1], step, step * 1e-6);
        EXPECT_GE(v.front(), p.low);
        EXPECT_LE(v.back(), p.high);
    }
}

TEST(SvgText, EscapedAndKeptAsUtf8) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"R&D <rx> \"A\" 'B'", "R&amp;D &lt;rx&gt; &quot;A&quot; &apos;B&apos;"},
        {"Ö1 Wien ♫ 日本 🎤", "Ö1 Wien ♫ 日本 🎤"},
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
        {"cut \xE2\x99", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"ctl\x01\x7f", "ctl\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"tab\there", "tab here"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"nonchar \xEF\xBF\xBF", "nonchar \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_text(c.in), c.out) << c.in;
}

// Any names give a document that an XML parser takes, with no script, no
// style sheet and no reference outside itself.
TEST(SvgText, AnyNamesGiveWellFormedSelfContainedSvg) {
    if (!have("xmllint")) GTEST_SKIP() << "xmllint is not installed (tools/deps.sh installs libxml2-utils)";
    const auto dir = temp_dir();
    Spectrum s = fm_mast();
    s.title = "Ö1 Wien ♫ 日本 <A> & \"B\" \xff</svg>";
    s.notes = {"note ]]> <!-- -->"};
    s.carriers[0].label = "R&D <script>alert(1)</script>";
    s.carriers[1].label = "Ö1 Wien ♫ 日本";
    s.carriers[2].label = std::string("nul\0byte", 8);
    s.windows[0].label = "x' onload='y";
    s.classes[0].label = "a very long class name that goes on and on and on and on";
    Picture pic(s);
    pic.add_mark(121.5, 0, 0);
    const std::string svg = svg_of(pic);
    const auto path = save_text(dir, "names.svg", svg);
    EXPECT_EQ(std::system(("xmllint --noout '" + path.string() + "' 2>&1").c_str()), 0);
    EXPECT_NE(svg.find("Ö1 Wien ♫ 日本 &lt;A&gt; &amp; &quot;B&quot; \xEF\xBF\xBD&lt;/svg&gt;"), std::string::npos);
    EXPECT_NE(svg.find("R&amp;D &lt;script&gt;"), std::string::npos);
    for (const char* banned : {"<script", "<style", "<image", "<foreignObject", "href", "@import", "<!--"})
        EXPECT_EQ(svg.find(banned), std::string::npos) << banned;
    for (std::size_t at = svg.find("url("); at != std::string::npos; at = svg.find("url(", at + 1))
        EXPECT_EQ(svg.compare(at, 5, "url(#"), 0) << svg.substr(at, 20);

    // Nothing to draw is still a whole document, which says so.
    Spectrum bare;
    bare.classes = {order_class(3)};
    Picture empty(bare);
    empty.add_mark(100, 0, 0);
    const std::string none = svg_of(empty);
    EXPECT_NE(none.find("1 product, 1 of them outside the panels and not drawn; nothing to draw"), std::string::npos);
    EXPECT_EQ(std::system(("xmllint --noout '" + save_text(dir, "empty.svg", none).string() + "'").c_str()), 0);
}

TEST(SvgPicture, AMillionMarksStayAFewMegabytes) {
    Spectrum s = fm_mast();
    for (int o : {4, 6, 7, 8, 9}) s.classes.push_back(order_class(o));
    Picture pic(s);
    std::mt19937_64 rng(15);
    const auto& panels = pic.layout().panels;
    ASSERT_EQ(panels.size(), 3u);
    std::uniform_real_distribution<double> where(0, 1);
    std::uniform_int_distribution<int> cls(0, static_cast<int>(s.classes.size()) - 1);
    for (int i = 0; i < 1'000'000; ++i) {
        const Panel& p = panels[static_cast<std::size_t>(i % 3)];
        pic.add_mark(p.low + (p.high - p.low) * where(rng), 0, cls(rng), i % 1000 == 0);
    }
    pic.add_mark(300, 0, 0);
    EXPECT_EQ(pic.marks(), 1'000'001u);
    EXPECT_EQ(pic.marks_outside(), 1u);
    const std::string svg = svg_of(pic);
    EXPECT_LT(svg.size(), 3u << 20);
    EXPECT_NE(svg.find("1,000,001 products, 1 of them outside the panels and not drawn"), std::string::npos);
    if (have("xmllint")) {
        const auto path = save_text(temp_dir(), "million.svg", svg);
        EXPECT_EQ(std::system(("xmllint --noout '" + path.string() + "'").c_str()), 0);
    }
}

TEST(SvgPicture, DescriptionsThatCannotBeDrawnAreRefused) {
    const double nan = std::nan("");
    const struct {
        const char* what;
        void (*spoil)(Spectrum&);
    } cases[] = {
        {"carrier frequency", [](Spectrum& s) { s.carriers[0].freq = std::nan(""); }},
        {"carrier bandwidth", [](Spectrum& s) { s.carriers[0].bandwidth = -1; }},
        {"carrier group", [](Spectrum& s) { s.carriers[0].group = 1; }},
        {"window upside down", [](Spectrum& s) { s.windows[0] = {122, 121, "", 0}; }},
        {"infinite range", [](Spectrum& s) { s.ranges.push_back({0, HUGE_VAL, "", 0}); }},
        {"colour", [](Spectrum& s) { s.classes[0].colour = "red\"/><script>"; }},
        {"threshold", [](Spectrum& s) { s.threshold = std::nan(""); }},
        {"empty view", [](Spectrum& s) { s.views = {{100, 100, "", 0}}; }},
        {"view not a number", [](Spectrum& s) { s.views = {{std::nan(""), 100, "", 0}}; }},
        {"too many views", [](Spectrum& s) { s.views.assign(max_panels + 1, Band{88, 108, "", 0}); }},
    };
    for (const auto& c : cases) {
        Spectrum s = fm_mast();
        c.spoil(s);
        EXPECT_THROW(Picture{s}, BadSpectrum) << c.what;
    }
    Picture pic(fm_mast());
    EXPECT_THROW(pic.add_mark(121.5, 0, 3), BadSpectrum);
    EXPECT_THROW(pic.add_mark(121.5, 0, -1), BadSpectrum);
    pic.add_mark(nan, 0, 0);  // counted, not drawn
    EXPECT_EQ(pic.marks_outside(), 1u);
}

}  // namespace

namespace {

// A site as the scan reads it: every product that the window rule lets hit
// a receiver lands in a panel, whatever its order.
TEST(SvgSite, EveryHitThatTheRuleAllowsFallsInAPanel) {
    const rf::Site site = rf::read_site(
        "name,freq,role,bandwidth\n"
        "KAAA,88.5,tx,0.2\nKBBB,98.9,tx,0.2\nKCCC,106.7,tx,0.2\n"
        "Guard,121.5,rx,0.025\nFire,154.43,rx,0.0125\nSTL,450.5,rx,0.025\n",
        "site.csv");
    rf::Orders orders;
    orders.mask = 1u << 3 | 1u << 7;
    Spectrum s;
    add_site(s, site, orders);
    const auto cls = add_order_classes(s, orders);
    EXPECT_EQ(cls[3], 0);
    EXPECT_EQ(cls[7], 1);
    EXPECT_EQ(cls[5], -1);
    ASSERT_EQ(s.classes.size(), 2u);
    EXPECT_EQ(s.classes[1].label, "order 7");
    ASSERT_EQ(s.windows.size(), 3u);
    EXPECT_EQ(s.windows[1].label, "Fire");
    Picture pic(s);
    for (const auto& r : site.rx) {
        const double slack = rf::window_slack(r.freq, r.bandwidth, 0.2, 7);
        for (double f : {r.freq - slack, r.freq + slack}) pic.add_mark(f, 0, cls[7]);  // at the limit
    }
    EXPECT_EQ(pic.marks(), 6u);
    EXPECT_EQ(pic.marks_outside(), 0u);
}

// Marks binned in two copies and merged draw the very picture that one
// copy given them all draws.
TEST(SvgPicture, MergedCopiesDrawTheSamePicture) {
    for (Heights h : {Heights::count, Heights::level}) {
        Spectrum s = fm_mast();
        s.heights = h;
        s.stand_out_label = "above";
        Picture whole(s), a(s), b(s);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> f(88, 122), level(-130, -60);
        for (int i = 0; i < 20000; ++i) {
            const double x = f(rng), v = level(rng);
            const int c = i % 3;
            const bool out = i % 97 == 0;
            whole.add_mark(x, v, c, out);
            (i % 2 ? a : b).add_mark(x, v, c, out);
        }
        a.merge(b);
        EXPECT_EQ(svg_of(a), svg_of(whole));
        Spectrum other = fm_mast();
        other.carriers.pop_back();
        EXPECT_THROW(a.merge(Picture(other)), std::invalid_argument);
    }
}

}  // namespace

namespace {

// The largest site the scan reads: the bars, bands and labels are drawn by
// pixel column and thinned, so the file stays as small as with a dozen.
TEST(SvgPicture, TheLargestSiteStaysAFewMegabytes) {
    Spectrum s;
    s.unit = "MHz";
    for (std::size_t i = 0; i < rf::max_stations; ++i) {
        const double f = 400 + 100.0 * static_cast<double>(i) / rf::max_stations;
        s.carriers.push_back({f, 0.0125, "TX " + std::to_string(i), 0, false});
        s.windows.push_back({f + 0.0005, f + 0.0130, "RX " + std::to_string(i), 0});
    }
    s.classes = {order_class(3)};
    Picture pic(s);
    ASSERT_EQ(pic.layout().panels.size(), 1u);
    const std::string svg = svg_of(pic);
    EXPECT_LT(svg.size(), 1u << 20);
    // Too crowded for labels to tell the stations apart: none, and the count.
    EXPECT_NE(svg.find(">65,535 labels not shown<"), std::string::npos);
    EXPECT_NE(svg.find(">65,535 band labels not shown<"), std::string::npos);
    EXPECT_EQ(svg.find(">TX "), std::string::npos);
    // A dozen stations all find room, two rows high where they crowd.
    const std::string fm = svg_of(Picture(fm_mast()));
    EXPECT_EQ(fm.find("not shown"), std::string::npos);
    for (const auto& c : fm_mast().carriers) EXPECT_NE(fm.find(">" + c.label + "<"), std::string::npos) << c.label;
}

}  // namespace
