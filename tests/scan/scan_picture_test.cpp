// straymix-scan's picture: the hits binned on many threads as on one, and
// the picture of counted hits, which must not pass for one without hits.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "rf/isolation.h"
#include "rf/levels.h"
#include "scan/count.h"
#include "scan/picture.h"
#include "scan/search.h"

namespace {

std::string svg_of(const rf::svg::Picture& pic) {
    std::ostringstream out;
    pic.write(out);
    return out.str();
}

// A crowded land-mobile site: 60 transmitters and 40 receivers on the
// 12.5 kHz raster of 460-461 MHz, far more hits than one thread bins.
scan::Site crowded_site() {
    scan::Site site;
    for (int i = 0; i < 60; ++i) site.tx.push_back({"T" + std::to_string(i), 460 + 0.0125 * i, 0.0125, 4});
    for (int i = 0; i < 40; ++i) site.rx.push_back({"R" + std::to_string(i), 460.2 + 0.025 * i, 0.0125, 4});
    site.tx_decimals = site.rx_decimals = 4;
    return site;
}

TEST(ScanPicture, ManyThreadsBinTheHitsAsOneDoes) {
    const scan::Site site = crowded_site();
    scan::Orders orders;  // 2, 3, 5
    scan::Pool search_pool(4);
    scan::Grouped hits = scan::find_grouped(site, orders, search_pool);
    ASSERT_GT(hits.size(), 200'000u);
    std::string drawn[2];
    for (unsigned threads : {1u, 5u}) {
        scan::Pool pool(threads);
        scan::SitePicture pic(site, "crowded.csv", orders, {});
        pic.add(hits, pool);
        pic.add(hits, pool);  // a second batch into the same copies
        EXPECT_EQ(pic.picture().marks(), 2 * hits.size());
        drawn[threads > 1] = svg_of(pic.picture());
    }
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_NE(drawn[0].find("straymix-scan: crowded.csv"), std::string::npos);
}

// With a margin to reach, the picture draws what the report lists: R's
// 2A - B at 40 dB over its threshold, not R2's 2B - A at 7 dB.
TEST(ScanPicture, LevelledMarksKeepToTheMargin) {
    const scan::Site site = rf::read_site(
        "name,freq,role,power,threshold,iip3\nA,100,tx,40,,\nB,100.5,tx,40,,\nR,99.5,rx,,-110,0\nR2,101,rx,,,\n", "lv.csv");
    const rf::Isolations iso =
        rf::read_isolations("a,b,isolation\nA,R,60\nB,R,70\nA,B,50\nA,R2,80\nB,R2,80\n", "iso.csv", site);
    const rf::Levels levels(site, iso, 1e6);
    scan::Pool pool(2);
    scan::Grouped hits = scan::find_grouped(site, scan::Orders{1u << 3}, pool);
    ASSERT_EQ(hits.size(), 2u);
    struct Case {
        double min_margin;
        std::size_t marks;
        bool said;
    };
    for (const Case& c : {Case{-std::numeric_limits<double>::infinity(), 2, false}, Case{7, 2, true}, Case{10, 1, true}}) {
        scan::SitePicture pic(site, "lv.csv", scan::Orders{1u << 3}, {});
        pic.use_levels(levels, c.min_margin);
        pic.add(hits, pool);
        EXPECT_EQ(pic.picture().marks(), c.marks) << c.min_margin;
        EXPECT_EQ(svg_of(pic.picture()).find("dB are drawn (--min-margin)") != std::string::npos, c.said) << c.min_margin;
    }
}

TEST(ScanPicture, CountedHitsAreSaidAndNotDrawnAsNone) {
    const scan::Site site = crowded_site();
    scan::Orders orders;
    scan::Pool pool(2);
    const scan::Summary exact = scan::count_summary(site, orders, pool);
    ASSERT_GT(exact.hits, 0u);
    scan::SitePicture pic(site, "crowded.csv", orders, {});
    pic.counted_only(exact);
    const std::string svg = svg_of(pic.picture());
    auto has = [&](const std::string& text) { return svg.find(text) != std::string::npos; };
    EXPECT_EQ(pic.picture().marks(), 0u);
    EXPECT_EQ(pic.picture().layout().panels.size(), 1u);
    EXPECT_TRUE(has("hits counted, none drawn (--summary)")) << svg;
    EXPECT_TRUE(has("counted with --summary and not drawn"));
    EXPECT_FALSE(has(">0 products<"));
    EXPECT_FALSE(has("order 3 ("));  // no legend of marks that are not there
    EXPECT_TRUE(has("receiver windows"));
}

}  // namespace
