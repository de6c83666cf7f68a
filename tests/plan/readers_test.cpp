// Every reader of both programs on the one CSV reader: the site, the
// isolations, the groups, the trace and the exclusions read the same
// stations, rows and ranges, and stop at the same lines, whatever the line
// ends, the separator and the way the bytes come; a quoted note over two
// lines is one record, and the lines after it keep their numbers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/input_forms.h"
#include "plan/exclusions.h"
#include "plan/groups.h"
#include "plan/trace.h"
#include "rf/isolation.h"
#include "rf/site.h"

namespace {

using sx_test::expect_every_form;

// Each reader's account of what it read.
std::string site_of(rf::InputText& in) {
    const rf::Site site = rf::read_site(in);
    std::ostringstream out;
    for (const auto* list : {&site.tx, &site.rx})
        for (const rf::Station& s : *list)
            out << (list == &site.tx ? "tx " : "rx ") << s.name << " " << s.freq << " " << s.bandwidth << " @" << s.line
                << "; ";
    return out.str();
}

std::string isolations_of(rf::InputText& in) {
    static const rf::Site site =
        rf::read_site("name,freq,role,power\nA,100,tx,40\nB,101,tx,40\nR,99,rx,\n", "s.csv");
    const rf::Isolations iso = rf::read_isolations(in, site);
    std::ostringstream out;
    out << iso.tx_rx(0, 0).value_or(-1) << " " << iso.tx_rx(1, 0).value_or(-1) << " " << iso.tx_tx(0, 1).value_or(-1);
    return out.str();
}

std::string groups_of(rf::InputText& in) {
    std::ostringstream out;
    for (const plan::GroupRow& g : plan::read_groups(in))
        out << g.name << " " << g.count.value_or(0) << " " << g.ranges.size() << " @" << g.line << "; ";
    return out.str();
}

std::string trace_of(rf::InputText& in) {
    std::ostringstream out;
    for (const plan::Occupied& o : plan::read_trace(in, -80, 0)) out << o.lo << "-" << o.hi << "; ";
    return out.str();
}

std::string exclusions_of(rf::InputText& in) {
    std::ostringstream out;
    for (const plan::Span& s : plan::read_exclude_file(in)) out << s.lo.value << "-" << s.hi.value << "; ";
    return out.str();
}

// A site of commas, and the same in semicolons with decimal commas, each
// with a note over two lines.
const std::string commas =
    "name,freq,role,bandwidth,notes\n"
    "A,98.9,tx,0.2,\"first line\nsecond line\"\n"
    "\"B\",96.5,tx,0.2,\n"
    "\n"
    "R,101.3,rx,0.2,plain\n";
const std::string semicolons =
    "name;freq;role;bandwidth;notes\n"
    "A;98,9;tx;0,2;\"first line;\nsecond, line\"\n"
    "\"B\";96,5;tx;0,2;\n"
    " \n"
    "R;101,3;rx;0,2;plain\n";
const std::string site_rows = "tx A 98.9 0.2 @2; tx B 96.5 0.2 @4; rx R 101.3 0.2 @6; ";
// The first three lines of a site: its header and the record over two.
std::string head_of(const std::string& site) { return site.substr(0, site.find("\"B\"")); }

const std::string groups = "Name,Count,Ranges,Tx-Tx,notes\nmics,4,470-476 480-486,0.4,\"hand\nheld\"\n\niem,2,480-486\n";
const std::string isolations = "a,b,isolation,notes\nA,R,60,\"measured\nat noon\"\n\nB,R,70\nA,B,45\n";
// A preamble, its quote unclosed on its own line, passed over.
const std::string trace = "\"Analyzer X\nCenter,470.5\nFreq,Level\n\n470.0,-90\n470.1,-70\n470.2,-60\n470.3,-95\n";
const std::string exclusions = "\xEF\xBB\xBF# TV\n512-518\n\n520,526 # a link\n";

// Each reader on a file and on the file with a bad line: a line after a
// record over two lines, or a record over two lines that is bad, named by
// the line where it starts.
TEST(Readers, EveryReaderInEveryForm) {
    const struct {
        const char* file;
        std::string (*read)(rf::InputText&);
        std::string text, want;
    } cases[] = {
        {"s.csv", site_of, commas, site_rows},
        {"s.csv", site_of, commas + "C,abc,tx\n", "error: s.csv:7: frequency 'abc' is not a number"},
        {"s.csv", site_of, head_of(commas) + "X,1,sideways,,\"a\nb\"\n", "error: s.csv:4: unknown role 'sideways' (tx, rx or txrx)"},
        {"s.csv", site_of, semicolons, site_rows},
        {"s.csv", site_of, semicolons + "C;abc;tx\n", "error: s.csv:7: frequency 'abc' is not a number"},
        {"s.csv", site_of, head_of(semicolons) + "X;1;sideways;;\"a\nb\"\n", "error: s.csv:4: unknown role 'sideways' (tx, rx or txrx)"},
        {"iso.csv", isolations_of, isolations, "60 70 45"},
        {"iso.csv", isolations_of, isolations + "A,Q,3\n", "error: iso.csv:7: unknown station 'Q'"},
        {"g.csv", groups_of, groups, "mics 4 2 @2; iem 2 1 @5; "},
        {"g.csv", groups_of, groups + "x,0,470-476\n", "error: g.csv:6: count '0' is not a whole number from 1 to 1000000"},
        {"t.csv", trace_of, trace, "470.1-470.2; "},
        {"t.csv", trace_of, trace + "470.25,-50\n", "error: t.csv:9: the frequencies do not increase"},
        {"ex.txt", exclusions_of, exclusions, "512-518; 520-526; "},
        {"ex.txt", exclusions_of, exclusions + "530-\n", "error: ex.txt:5: '' is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expect_every_form(c.text, c.file, c.want, c.read);
    }
}

}  // namespace
