// The reader of every input: records and their lines alike whatever the
// line ends and however the bytes come, quotes as RFC 4180 reads them, and
// each bound (a NUL byte, a long line or record, a large input) met as an
// error of its line or file.
#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "support/input_forms.h"
#include "rf/csv.h"

namespace {

using sx_test::expect_every_form;

// The records as "line:field|field|...", one a line.
std::string records_of(rf::InputText& in, rf::CsvReader::Separator separator = rf::CsvReader::Separator::comma) {
    rf::CsvReader reader(in, separator);
    std::string out;
    for (rf::CsvRecord r; reader.next(r);) {
        out += std::to_string(r.line()) + ":";
        for (std::size_t i = 0; i < r.size(); ++i) out += (i ? "|" : "") + std::string(r[i]);
        out += "\n";
    }
    return out;
}

TEST(CsvReader, RecordsAlikeInEveryForm) {
    struct Case {
        std::string text, records;
    };
    const Case cases[] = {
        // A byte-order mark dropped, blank lines passed, blanks around
        // fields dropped and kept inside quotes, "" as a quote.
        {"\xEF\xBB\xBF" "a, b ,c\n\n \t \n\"d,1\",\"say \"\"hi\"\"\"\n\" kept \" ,\"\"\n",
         "1:a|b|c\n4:d,1|say \"hi\"\n5: kept |\n"},
        // A line break inside quotes is part of the field, whatever the line
        // ends, and the next record's line is counted as in the file.
        {"x,\"two\nlines\",y\n\nz,\"\n\n\"\n  last,no end", "1:x|two\nlines|y\n4:z|\n\n\n7:last|no end\n"},
        // Fields that are there but empty are not a blank line.
        {",\n\"\"\n", "1:|\n2:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        expect_every_form(c.text, "t.csv", c.records, [](rf::InputText& in) { return records_of(in); });
    }
}

// The header sets the separator: semicolons when it has more of them than
// commas outside quotes; the records after it keep it.
TEST(CsvReader, SeparatorFromTheHeader) {
    auto by_header = [](rf::InputText& in) { return records_of(in, rf::CsvReader::Separator::from_header); };
    const std::pair<std::string, std::string> cases[] = {
        {"\nname;freq;\"a,b,c\"\nA;98,9;\"x;\ny\"\n", "2:name|freq|a,b,c\n3:A|98,9|x;\ny\n"},
        {"\"a;b;c\",d\nA;1,2\n", "1:a;b;c|d\n2:A;1|2\n"},
        {"a,b;c\nA,1;2\n", "1:a|b;c\n2:A|1;2\n"},
    };
    for (const auto& [text, records] : cases) {
        SCOPED_TRACE(text);
        expect_every_form(text, "t.csv", records, by_header);
    }
}

TEST(CsvReader, EachBadLineNamesWhereItsRecordStarts) {
    struct Case {
        std::string text, message;
    };
    const std::string nul = "a NUL byte (binary data, or text in UTF-16: save it as UTF-8)";
    const Case cases[] = {
        {std::string("a\nb,c\n\"d\ne\",\0f\n", 15), "error: t.csv:4: " + nul},
        {std::string("\0", 1), "error: t.csv:1: " + nul},
        {"a\n\"b,\nc\nd", "error: t.csv:2: unterminated quoted field"},
        {"a\n\"b\"x,c\n", "error: t.csv:2: text after a closing quote"},
        {"a\n\"b\" x\n", "error: t.csv:2: text after a closing quote"},
        {"a\nb\"c\n", "error: t.csv:2: a quote inside an unquoted field"},
        {"a\n" + std::string(65, 'x') + "\n", "error: t.csv:2: a line longer than 64 bytes"},
        {"a\n" + std::string(64, ' ') + "\nb\n", "1:a\n3:b\n"},  // a blank line at the limit
        {"a\n\"" + std::string(40, 'x') + "\n" + std::string(40, 'x') + "\"\n",
         "error: t.csv:2: a record longer than 64 bytes (a quote left open?)"},
        {std::string(300, '\n'), "error: t.csv: larger than 256 bytes"},
    };
    const rf::InputLimits small{64, 256};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        expect_every_form(c.text, "t.csv", c.message, [](rf::InputText& in) {
            std::string out;
            rf::CsvReader reader(in);
            for (rf::CsvRecord r; reader.next(r);) out += std::to_string(r.line()) + ":" + std::string(r[0]) + "\n";
            return out;
        }, small);
    }
}

// Where quotes do not span lines, a quote out of place is an error of its
// line alone, and the reading goes on at the next.
TEST(CsvReader, QuotesWithinALineGoOnAfterABadLine) {
    expect_every_form("\"a\nb\"c\n\"d\"e,\"f\nok,\"g\"\n", "t.csv",
                      "1: unterminated quoted field\n2: a quote inside an unquoted field\n3: text after a closing quote\n"
                      "4:ok|g\n",
                      [](rf::InputText& in) {
                          rf::CsvReader reader(in);
                          reader.set_quotes_span_lines(false);
                          std::string out;
                          for (;;) {
                              rf::CsvRecord r;
                              try {
                                  if (!reader.next(r)) return out;
                                  out += std::to_string(r.line()) + ":" + std::string(r[0]) + "|" + std::string(r[1]) + "\n";
                              } catch (const rf::CsvSyntaxError& e) {
                                  out += std::to_string(e.line) + ": " + e.reason + "\n";
                              }
                          }
                      });
}

// An endless line from a pipe ends at its limit: the reader stops taking
// bytes once it has a little more than the limit, rather than holding the
// line.
TEST(CsvReader, AnEndlessLineEndsAtItsLimit) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const auto before = std::signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    std::thread writer([&] {
        const std::string commas(4096, ',');
        for (;;) {
            const ssize_t n = ::write(pipe_ends[1], commas.data(), commas.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        ::close(pipe_ends[1]);
    });
    std::string message;
    {
        rf::InputText in(pipe_ends[0], "<stdin>", "standard input");
        rf::CsvReader reader(in);
        rf::CsvRecord r;
        try {
            reader.next(r);
        } catch (const rf::InputError& e) {
            message = e.what();
        }
        ::close(pipe_ends[0]);
    }
    writer.join();
    std::signal(SIGPIPE, before);
    EXPECT_EQ(message, "<stdin>:1: a line longer than 1 MiB");
    EXPECT_LT(written, std::size_t(3) << 20) << "read on past the limit";
}

TEST(CsvReader, ReadsFilesAndRefusesDirectories) {
    const std::string dir = ::testing::TempDir();
    try {
        rf::InputText in = rf::InputText::open(dir);
        ADD_FAILURE() << "opened a directory";
    } catch (const rf::FileError& e) {
        EXPECT_EQ(std::string(e.what()), dir + ": Is a directory");
    }
    const std::string none = dir + "/straymix-no-such-file";
    EXPECT_THROW(rf::InputText::open(none), rf::FileError);
    rf::InputText null = rf::InputText::open("/dev/null");
    EXPECT_EQ(null.get(), -1);
    EXPECT_EQ(rf::InputText::open("-").name(), "<stdin>");
}

TEST(CsvReader, SplitsALineAndHeaderKeys) {
    EXPECT_EQ(rf::split_csv_line("a;\"b;c\";d,e", ';'), (std::vector<std::string>{"a", "b;c", "d,e"}));
    EXPECT_EQ(rf::split_csv_line(" a ,\"x\"\"y\" ,\r"), (std::vector<std::string>{"a", "x\"y", ""}));
    EXPECT_EQ(rf::split_csv_line(""), std::vector<std::string>{""});
    EXPECT_THROW(rf::split_csv_line("\"open"), std::invalid_argument);
    EXPECT_EQ(rf::lowercase("Freq_TX-1"), "freq_tx-1");
    EXPECT_EQ(rf::trim(" \t98.9\r "), "98.9");
}

// A header's columns that the reader does not know: notes, or refused with
// the known column they resemble, and the units the known ones are given.
TEST(CsvReader, HeaderColumnsUnknownAndTheirUnits) {
    const rf::HeaderColumn columns[] = {{"name", true}, {"freq", true, true}, {"tx_tx"}, {"bandwidth", false, true}};
    auto header = [&](const std::string& text, rf::OtherColumns others) -> std::string {
        rf::InputText in(text, "h.csv");
        rf::CsvReader reader(in);
        try {
            const rf::Header h = rf::read_header(reader, columns, "name,freq", rf::lowercase, others);
            std::string out;
            for (std::size_t k = 0; k < h.at.size(); ++k)
                out += std::to_string(h.at[k]) + (h.unit[k].empty() ? "" : " " + h.unit[k]) + ";";
            return out;
        } catch (const rf::InputError& e) {
            return e.what();
        }
    };
    using O = rf::OtherColumns;
    const struct {
        std::string text;
        O others;
        std::string result;
    } cases[] = {
        {"name,freq,bandwith\n", O::notes, "0;1;-1;-1;"},
        {"name,freq,bandwith\n", O::refused, "h.csv:1: unknown column 'bandwith' (bandwidth?)"},
        {"name,freq,txtx\n", O::refused, "h.csv:1: unknown column 'txtx' (tx_tx?)"},
        {"name,freq,TX-TX\n", O::refused_if_close, "h.csv:1: unknown column 'TX-TX' (tx_tx?)"},
        {"name,frq,site\n", O::refused_if_close, "h.csv:1: unknown column 'frq' (freq?)"},
        {"name,freq,site\n", O::refused_if_close, "0;1;-1;-1;"},
        {"name,freq,bandwiths,owner\n", O::refused_if_close, "0;1;-1;-1;"},  // two slips: notes there
        {"name,freq,tx_tix\n", O::refused, "h.csv:1: unknown column 'tx_tix' (tx_tx?)"},
        {"name,freq,site\n", O::refused,
         "h.csv:1: unknown column 'site' (the columns are name, freq, tx_tx, bandwidth; notes for your own)"},
        {"name,freq,notes,notes\n", O::refused, "0;1;-1;-1;"},
        {"name,Freq (kHz),Bandwidth [hz]\n", O::refused, "0;1 kHz;-1;2 Hz;"},
        {"name,freq (MHz),tx_tx (MHz)\n", O::refused, "h.csv:1: column 'tx_tx (MHz)': 'tx_tx' takes no unit"},
        {"name,freq (dBm)\n", O::refused, "h.csv:1: column 'freq (dBm)': unknown unit 'dBm' (Hz, kHz, MHz or GHz)"},
        {"name,freq (MHz),freq\n", O::refused, "h.csv:1: column 'freq' appears twice"},
    };
    for (const auto& c : cases) EXPECT_EQ(header(c.text, c.others), c.result) << c.text;
    // Slips farther than two letters resemble nothing; short keys allow one.
    EXPECT_EQ(rf::resembled_key("bandwidht", columns), "bandwidth");
    EXPECT_EQ(rf::resembled_key("width", columns), "");
    EXPECT_EQ(rf::resembled_key("fq", columns), "");
    EXPECT_EQ(rf::frequency_unit("GHZ"), 1e9);
    EXPECT_FALSE(rf::frequency_unit("dB"));
}

// Each record's own separator until it is kept, a semicolon outside
// quotes deciding it even where decimal commas outnumber it.
TEST(CsvReader, SeparatorOfEachRecordUntilKept) {
    rf::InputText in("Title, with a comma\nFreq (MHz);Level (dBm)\n470,025;-80,5\n470,05,-81\n", "t.csv");
    rf::CsvReader reader(in, rf::CsvReader::Separator::each_record);
    rf::CsvRecord r;
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(r.size(), 2u);
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(r[1], "Level (dBm)");
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(r[0], "470,025");
    EXPECT_EQ(reader.separator(), ';');
    reader.keep_separator();
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(r.size(), 1u);  // kept: the commas are decimal commas
}

}  // namespace
