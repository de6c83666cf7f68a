// The independent check of a finished plan: every rule over the whole set,
// the existing channels and the fixed stations, by plain loops over the
// products, and the closest product to each chosen frequency.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "plan/problem.h"

namespace plan {

struct Chosen {
    int group = 0;
    Tick f = 0;
};

// A product: (k+1)·a − k·b for k = 1..4, or a + b − c (k = 0).  Makers are
// indices into the chosen set followed by the fixed transmitters and then
// the existing channels.
struct Product {
    int k = 0;
    int a = -1, b = -1, c = -1;
    int order() const { return k == 0 ? 3 : 2 * k + 1; }
};

struct Closest {
    Tick distance = -1;  // -1: the member's group checks no product
    Product product;
};

struct CheckResult {
    std::vector<std::string> broken;  // empty when every rule holds
    // For each of broken, the makers and the victim it names (indices of
    // names; -1 for none), so that a caller can pick out one channel's.
    std::vector<std::array<int, 4>> broken_by;
    std::vector<Closest> closest;     // one for each chosen frequency
    // The chosen (group and number), then the fixed transmitters, then the
    // existing channels.
    std::vector<std::string> names;
};

// Products of makers that are all fixed or existing are not the plan's
// business (the scan reports them), nor are rules between them alone.
// `names`, when given, names the chosen (a set read from a file); else
// each is its group's name and number.
CheckResult check_plan(const Problem& p, const std::vector<Chosen>& set, const std::vector<std::string>* names = nullptr);

// The name of maker i of a set of n chosen (the group's name and number
// are made by the caller): i < n is chosen, the rest fixed transmitters and
// existing channels.  `ascii` writes * and - for the machine formats
// instead of · and −.
std::string product_formula(const Product& pr, const std::vector<std::string>& names, bool ascii = false);

// A frequency in ticks as the check's messages write it, with the
// problem's decimals.
std::string tick_text(const Problem& p, Tick t);

}  // namespace plan
