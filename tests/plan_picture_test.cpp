// The plan's picture: each product of the set once, the guards a product
// falls into, and the description that the planner hands over in one call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "rf/plan_picture.h"

namespace {

using namespace rf::svg;

rf::Orders orders_of(std::initializer_list<int> list) {
    rf::Orders o{0};
    for (int p : list) o.mask |= 1u << p;
    return o;
}

TEST(PlanProducts, EachProductOfTwoAndThreeOnce) {
    // Far-apart frequencies, so that products of different coefficients
    // never coincide and a product's value names it.
    const std::vector<double> f = {100, 10, 1.3, 0.07};
    struct Case {
        int order;
        std::size_t two, three;  // per pair (m > 0, n of both signs), per triple (signs of the last two)
    } cases[] = {{2, 2, 0}, {3, 4, 4}, {5, 8, 6 * 4}, {7, 12, 15 * 4}};
    for (const auto& c : cases) {
        std::map<int, std::set<double>> seen;  // by number of tones
        std::size_t calls = 0;
        for_each_product(f, orders_of({c.order}), [&](double p, int order, const std::array<int, 3>& parents) {
            ++calls;
            EXPECT_EQ(order, c.order);
            EXPECT_LT(parents[0], parents[1]);
            if (parents[2] >= 0) {
                EXPECT_LT(parents[1], parents[2]);
            }
            EXPECT_GE(p, 0);
            seen[parents[2] < 0 ? 2 : 3].insert(p);
        });
        EXPECT_EQ(seen[2].size(), 6 * c.two) << "order " << c.order;
        EXPECT_EQ(seen[3].size(), 4 * c.three) << "order " << c.order;
        EXPECT_EQ(calls, seen[2].size() + seen[3].size()) << "a product twice at order " << c.order;
    }
    // 2A - B and 2B - A are two products, A + B one.
    std::multiset<double> third;
    for_each_product({98.9, 96.5}, orders_of({2, 3}), [&](double p, int, const std::array<int, 3>&) { third.insert(p); });
    EXPECT_EQ(third.count(98.9 * 2 - 96.5), 1u);
    EXPECT_EQ(third.count(96.5 * 2 - 98.9), 1u);
    EXPECT_EQ(third.count(98.9 + 96.5), 1u);
}

// Three wireless channels in 470-486 MHz around TV 22, one fixed link.
PlanDrawing small_plan(double guard) {
    PlanDrawing plan;
    plan.title = "plan";
    plan.unit = "MHz";
    plan.groups = {{"mics", ""}, {"in-ears", ""}};
    plan.ranges = {{470, 478, "", 0}, {486, 494, "", 1}};
    plan.exclusions = {{478, 486, "TV 22", 0}};
    // 2 x 471 - 472 = 470: 30 kHz from the third channel, which is not its parent.
    plan.channels = {{471, 0.2, "471.000", 0, guard}, {472, 0.2, "472.000", 0, guard}, {470.03, 0.2, "470.030", 1, guard}};
    plan.orders = orders_of({3});
    return plan;
}

std::string svg_of(const Picture& pic) {
    std::ostringstream out;
    pic.write(out);
    return out.str();
}

TEST(PlanPicture, TheSetsProductsDrawnAndThoseInAGuardStandOut) {
    rf::Site fixed;
    fixed.tx.push_back({"TV link", 490, 0.2, 0});
    PlanDrawing plan = small_plan(0.05);
    plan.fixed = &fixed;
    const Spectrum s = plan_spectrum(plan);
    EXPECT_EQ(s.carriers.size(), 4u);
    EXPECT_TRUE(s.carriers.back().fixed);
    EXPECT_EQ(s.carriers[2].group, 1);
    ASSERT_EQ(s.guards.size(), 3u);
    EXPECT_DOUBLE_EQ(s.guards[0].low, 470.95);  // 50 kHz each side
    EXPECT_DOUBLE_EQ(s.guards[0].high, 471.05);
    EXPECT_EQ(s.exclusions.at(0).label, "TV 22");
    ASSERT_EQ(s.classes.size(), 1u);
    EXPECT_EQ(s.stand_out_label, "inside a guard");

    const Picture pic = plan_picture(plan);
    // Four carriers: 6 pairs x 4 two-tone and 4 triples x 4 three-tone products.
    EXPECT_EQ(pic.marks(), 6u * 4 + 4u * 4);
    const std::string stand_out = "<g fill=\"#d62728\"><rect";
    EXPECT_NE(svg_of(pic).find(stand_out), std::string::npos);
    // Guards of 20 kHz leave it outside.
    EXPECT_EQ(svg_of(plan_picture(small_plan(0.02))).find(stand_out), std::string::npos);
}

TEST(PlanPicture, AProductOnItsOwnParentDoesNotStandOut) {
    // Two channels, one guarding everything: their products A - B and
    // A + B fall inside it, but it is a parent of each.
    PlanDrawing plan = small_plan(0.05);
    plan.channels.pop_back();
    plan.orders = orders_of({2});
    plan.channels[1].guard = 1000;
    EXPECT_EQ(svg_of(plan_picture(plan)).find("<g fill=\"#d62728\"><rect"), std::string::npos);
}

}  // namespace
