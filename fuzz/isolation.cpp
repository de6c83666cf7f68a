// Fuzzes the isolation reader against a site of transmitters, receivers
// and a repeater: the isolations read alike whole and in pieces, each
// finite and at least 0, filed under stations of the site.
#include <cmath>
#include <cstdio>

#include "fuzz/inputs.h"
#include "rf/isolation.h"
#include "rf/site.h"

namespace {

const rf::Site& site() {
    static const rf::Site s = rf::read_site(
        "name,freq,role,power\nA,100,tx,40\nB,101,tx,40\nRep,146.9,tx,30\nRep,146.3,rx,\nR,99,rx,\n", "site.csv");
    return s;
}

std::string account(rf::InputText& in) {
    const rf::Isolations iso = rf::read_isolations(in, site());
    std::string out;
    char buf[64];
    for (const auto* lists : {&iso.at_rx, &iso.at_tx}) {
        for (const auto& list : *lists) {
            for (const auto& [tx, db] : list) {
                if (tx >= site().tx.size() || !std::isfinite(db) || db < 0) fuzz::fail("isolation", "a bad isolation");
                std::snprintf(buf, sizeof buf, "%u:%.17g ", tx, db);
                out += buf;
            }
            out += "|";
        }
        out += "\n";
    }
    return out;
}

}  // namespace

FUZZ_READER("isolation", account)
