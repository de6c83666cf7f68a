// The filters worked by hand: each form at a frequency, a port's filters
// and feeder together, and every bad line of a filter file or a bad name.
#include <gtest/gtest.h>

#include <string>

#include "rf/filters.h"

namespace {

// Hertz in one megahertz. The readers take it as the size of the unit their numbers are written
// in, while attenuation() and loss() are called with plain hertz.
constexpr double mhz = 1e6;

// The rows stand out of frequency order, so a value between two points comes out right only if the
// reader sorts them: 120 lies between 100 and 150, which are not in rising order here.
const char* const file_text =
    "filter,freq (MHz),attenuation\n"
    "lowpass,160,40\n"
    "lowpass,100,30\n"
    "lowpass,150,2\n";

// One negative offset decides how a filter's points are used. "even" has none, so its points serve
// both sides of the port's own frequency; "notch" has one at -1, so 0.5 GHz below gives 1 + 0.5·(3
// - 1) = 2 dB and 0.5 GHz above gives 1 + 0.5·(41 - 1) = 21 dB.
const char* const offsets_text =
    "filter,offset,attenuation\n"
    "even,0,1\n"
    "even,0.5,21\n"
    "notch,-1,3\n"
    "notch,0,1\n"
    "notch,1,41\n";

TEST(Filters, EachFormAtAFrequency) {
    const rf::FilterSet points = rf::read_filters(file_text, "f.csv", mhz);
    const rf::FilterSet offsets = rf::read_filters(offsets_text, "o.csv", 1e3 * mhz);  // in GHz: 0.5 is 500 MHz
    struct Case {
        const char* name;
        // own_mhz is the f0 that cavities and offset filters are measured from; it is 0 where the
        // form depends on the signal's frequency alone.
        double own_mhz, at_mhz, db;
    } cases[] = {
        // LOSS + 10·log10(1 + (2·Q·Δf/f0)²): 2·500·2.2/98.1 = 22.43, 27.02 dB over 0.5.
        {"cavity:500:0.5", 98.1, 100.3, 27.523700185963285},
        {"cavity:500:0.5", 98.1, 98.1, 0.5},
        // Below f0 alike: 2·200·0.6/150 = 1.6, 10·log10(3.56) = 5.51 over 1.2.
        {"cavity:200:1.2", 150, 149.4, 6.714499979728753},
        {"bandpass:93-94:1:40", 0, 93.5, 1},
        {"bandpass:93-94:1:40", 0, 94, 1},
        {"bandpass:93-94:1:40", 0, 94.01, 40},
        // The file's points, sorted: at a point, between two (30 + 20/50·(2 - 30)), held past the ends.
        {"lowpass", 0, 150, 2},
        {"lowpass", 0, 120, 18.8},
        {"lowpass", 0, 155, 21},
        {"lowpass", 0, 50, 30},
        {"lowpass", 0, 900, 40},
        // Offsets none negative: |f - f0| on both sides, 1 + 20·(250/500) at 250 MHz off.
        {"even", 1000, 1250, 11},
        {"even", 1000, 750, 11},
        {"even", 1000, 3000, 21},
        // Signed offsets: each side its own.
        {"notch", 1000, 500, 2},
        {"notch", 1000, 1500, 21},
        {"notch", 1000, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" at ") + std::to_string(c.at_mhz));
        // Only "lowpass" needs the first set. The cavity and bandpass forms carry their numbers in
        // the name, so they resolve against a set that has no entry for them.
        const rf::FilterSet& set = std::string(c.name) == "lowpass" ? points : offsets;
        // The unit here applies to the numbers inside a name: the edges of 93-94 are megahertz.
        const auto filters = rf::filters_named(c.name, set, mhz);
        // Stops the test on a wrong count, since the next lines index the first filter.
        ASSERT_EQ(filters.size(), 1u);
        EXPECT_NEAR(filters[0]->attenuation(c.at_mhz * mhz, c.own_mhz * mhz), c.db, 1e-9);
        EXPECT_LE(filters[0]->least(), c.db);
    }
}

// A port's loss is its feeder and every filter it names, each at the
// signal's frequency; its least is no more anywhere.
TEST(Filters, PortOfSeveralFiltersAndAFeeder) {
    const rf::FilterSet points = rf::read_filters(file_text, "f.csv", mhz);
    rf::Port port;
    // Names are split at semicolons and the blanks around them dropped, so " lowpass " finds the
    // file's filter.
    port.filters = rf::filters_named(" lowpass ; cavity:500:0.5", points, mhz);
    port.feeder = 1.5;
    port.own_hz = 98.1 * mhz;
    // lowpass: 30 + 0.3/50·(2 - 30) at 100.3 MHz.
    EXPECT_NEAR(port.loss(100.3 * mhz), 1.5 + 29.832 + 27.523700185963285, 1e-9);
    // 98.1 MHz is below the file's first point, so lowpass holds its 30 dB, and the cavity, at its
    // own frequency, adds only its 0.5.
    EXPECT_NEAR(port.loss(98.1 * mhz), 1.5 + 30 + 0.5, 1e-9);
    // The least loss adds up each filter's own minimum, though they fall at different frequencies
    // (lowpass at 150 MHz, the cavity at 98.1). The 4 dB is thus a lower bound that the port need
    // not reach anywhere.
    EXPECT_DOUBLE_EQ(port.least(), 1.5 + 2 + 0.5);
    // An empty field means no filters and is no error, unlike an empty name between two
    // semicolons.
    EXPECT_TRUE(rf::filters_named("", points, mhz).empty());
}

// Points are compared as numbers and per filter: 1.0 repeats f's point at 1 although a row of g
// stands between them, and the message names both lines.
TEST(Filters, BadFilterFilesSayTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "f.csv:1: no header line (filter,freq,attenuation or filter,offset,attenuation)"},
        {"filter,attenuation\n", "f.csv:1: neither a freq nor an offset column"},
        {"filter,freq,offset,attenuation\n", "f.csv:1: both freq and offset columns (one a file)"},
        {"filter,freq\n", "f.csv:1: the header has no column 'attenuation'"},
        {"filter,freq,attenuation\n,100,3\n", "f.csv:2: no filter name"},
        {"filter,freq,attenuation\na:b,100,3\n", "f.csv:2: filter name 'a:b' has a ':' or ';'"},
        {"filter,freq,attenuation\nf,x,3\n", "f.csv:2: frequency 'x' is not a number"},
        {"filter,freq,attenuation\nf,-1,3\n", "f.csv:2: negative frequency '-1'"},
        {"filter,freq,attenuation\nf,1e300,3\n", "f.csv:2: frequency '1e300' is out of range"},
        {"filter,offset,attenuation\nf,1,\n", "f.csv:2: attenuation '' is not a number"},
        {"filter,offset,attenuation\nf,1,1e999\n", "f.csv:2: attenuation '1e999' is out of range"},
        {"filter,offset,attenuation\nf,1,-3\n", "f.csv:2: negative attenuation '-3'"},
        {"filter,offset,attenuation\nf,1,3\ng,1,4\nf,1.0,5\n", "f.csv:4: filter 'f' has a point at '1.0' on line 2 already"},
        {"filter,offset,attenuation\nf,1,3,9\n", "f.csv:2:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            rf::read_filters(c.text, "f.csv", mhz);
            ADD_FAILURE() << "no error";
        } catch (const rf::InputError& e) {
            // Compares only the start of the message, so a case may give just the file and line,
            // as the row with a field too many does.
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        }
    }
}

// A field of names has no file or line to report, so its errors are std::invalid_argument and
// quote the text at fault; here the whole message must match.
TEST(Filters, BadNamesAndForms) {
    const rf::FilterSet points = rf::read_filters(file_text, "f.csv", mhz);
    struct Case {
        const char* field;
        const char* error;
    } cases[] = {
        {"highpass", "unknown filter 'highpass' (not in the --filters file)"},
        {"lowpass;;cavity:9:1", "an empty filter name in 'lowpass;;cavity:9:1'"},
        {"cavity:500", "'cavity:500' is not cavity:Q:LOSS"},
        {"cavity:0:1", "Q '0' of 'cavity:0:1' is not above 0"},
        {"cavity:q:1", "Q 'q' of 'cavity:q:1' is not a number of at least 0"},
        {"cavity:50:-1", "LOSS '-1' of 'cavity:50:-1' is not a number of at least 0"},
        {"bandpass:93:1:40", "band '93' of 'bandpass:93:1:40' is not LO-HI"},
        {"bandpass:94-93:1:40", "band '94-93' of 'bandpass:94-93:1:40': LO is not below HI"},
        {"bandpass:93-94:1", "'bandpass:93-94:1' is not bandpass:LO-HI:LOSS:REJECTION"},
        {"bandpass:93-94:1:x", "REJECTION 'x' of 'bandpass:93-94:1:x' is not a number of at least 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        try {
            rf::filters_named(c.field, points, mhz);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    EXPECT_NE(std::string(rf::filters_named("bandpass:1e-3-2e1:0:9", points, mhz)[0]->name), "");
    // The band's hyphen has to be told from an exponent's: 1e-3-2e1 runs from 0.001 to 20 MHz, so
    // 10 MHz is inside and gets the LOSS of 0, not the REJECTION of 9.
    EXPECT_DOUBLE_EQ(rf::filters_named("bandpass:1e-3-2e1:0:9", points, mhz)[0]->attenuation(10 * mhz, 0), 0);
}

}  // namespace
