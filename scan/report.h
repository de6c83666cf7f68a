// Writing the hits: an aligned table with a summary, CSV, a JSON document or
// JSON lines.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rf/format.h"
#include "rf/levels.h"
#include "rf/pool.h"
#include "scan/search.h"
#include "rf/site.h"

namespace scan {

using rf::csv_field;
using rf::display_width;
using rf::json_string;
using rf::max_decimals;
using rf::number_room;
using rf::write_fixed;

enum class Format { text, csv, json, jsonl };

// Writes the hits, already in report order, as `format`, handing the text
// to put in pieces.  Numbers get `decimals` decimals, or when none are given
// those their inputs need (see LineWriter).  The table writes "·" and "−"
// when the locale's character type is UTF-8.  No hits give a line saying
// so in the table, the header line of CSV and JSON's empty list.
void write_report(const Site& site, std::span<const Hit> hits, Format format, std::optional<int> decimals,
                  Orders orders, Pool& pool, const std::function<void(std::string_view)>& put);
// The same for hits grouped by receiver only (find_grouped): the threads
// that format the lines put each group in order first.
void write_report(const Site& site, Grouped& grouped, Format format, std::optional<int> decimals, Orders orders,
                  Pool& pool, const std::function<void(std::string_view)>& put);

// What a listing leaves out, said in its summary: all but each receiver's
// `top` most serious hits, or the hits past `max_offset`.
struct Listing {
    std::size_t top = 0;
    double max_offset = std::numeric_limits<double>::infinity();
    // The summary's counts will come whole to finish(), so that the hits
    // need not be counted as they pass.
    bool counted_apart = false;
};

struct Summary;
struct Finding;
struct LevelTally;
struct FindingCounts;
struct SearchedSite;

// A levelled report (rf/levels.h): each receiver's rows by decreasing
// margin, those whose level is unknown after them; at most `top` of them
// (0: all); only margins of at least min_margin, the unknown ones kept.
// The summary is then made of the hits that pass, ranked by harm.  One
// receiver's rows are held until they are all found, at most `hold` of
// them: more are written in margin order part by part, and the summary
// says so.  summary_only: no lines, the summary alone.
struct Levelled {
    const rf::Levels* levels = nullptr;
    double min_margin = -std::numeric_limits<double>::infinity();
    std::size_t top = 0;
    bool summary_only = false;
    bool count_self = false;  // count the hits on a station they come from (--self)
    std::size_t hold = std::size_t{1} << 22;
    // The most hits above threshold kept for the fix list, by all threads
    // together (12 bytes each, 100 MB): past it, a sample of them.
    std::size_t above_kept = std::size_t{1} << 23;
    // How many stations took each default, when the levels are of a part
    // of the site only (the rest pruned away); otherwise the levels' own.
    std::optional<rf::Levels::Defaulted> defaulted{};
    // A part the caller adds to the summary, made of all threads' tallies:
    // text after the table's summary, or members of the JSON summary
    // object.  part_alone: that part is the whole summary.
    std::function<std::string(const LevelTally& all, Format format)> summary_part{};
    bool part_alone = false;
    // A register's site of each receiver: CSV and JSON end each product's
    // row with it (the column site, the key "site").
    const std::vector<std::uint32_t>* site_of_rx = nullptr;
    // And each transmitter's, for the findings at no receiver.
    const std::vector<std::uint32_t>* site_of_tx = nullptr;

    // The site searched may stand for a larger one, `whole`: its receivers
    // with their response windows (searched_site.h), and some left out by
    // --min-margin.  Then `searched` says what each receiver searched is
    // (the products in a window ranked in its receiver's list, under its
    // name and kind), tx_of gives the whole site's place of each
    // transmitter searched (empty: the same), and the summary counts by
    // the whole site's stations.  None: the site searched is the whole.
    const Site* whole = nullptr;
    const SearchedSite* searched = nullptr;
    std::span<const std::uint32_t> tx_of{};
    // The other mechanisms' findings at the whole site's receivers (sorted
    // with sort_findings), each levelled with whole_levels (the whole
    // site's with its windows, whose first receivers are the site's) and
    // ranked in its receiver's list; those at no receiver after every
    // receiver.  finding_decimals: their numbers'.
    const std::vector<Finding>* findings = nullptr;
    const rf::Levels* whole_levels = nullptr;
    int finding_decimals = 0;
    // The whole site's receivers that are transmitters taken as victims
    // (--victims all) without receive figures of their own: their rows get
    // no level, and are not ranked.  Empty: none.
    std::vector<bool> unlevelled{};
    // The whole site's receivers in the order the search hands them on
    // (a register's, place by place), which its findings follow.  Empty:
    // by receiver_ranks, the order of one search; a receiver not in it has
    // no rows.
    std::vector<std::uint32_t> rx_order{};
    // Whether the summary counts the rows by kind (the site has other
    // mechanisms' findings or response windows, or --victims all).
    bool kind_counts = false;
};

// The report written as the hits come: the head at once (the table's
// columns as wide as any hit of the site can need), each batch's lines as
// it is handed on, and the summary at the end.
class Report {
public:
    Report(const Site& site, Format format, std::optional<int> decimals, Orders orders, Pool& pool,
           std::function<void(std::string_view)> put, const Listing& listing = {},
           const Levelled& levelled = {});
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    // Hits in report order, following those added before.
    void add(std::span<const Hit> hits);
    // Hits grouped by receiver (stream_hits), following those added before;
    // each receiver's put in order here.
    void add(Grouped& batch);
    // The other mechanisms' findings (sorted with sort_findings), after
    // every hit: in the table a section of their own, in the other formats
    // lines like the hits'.  Their counts by kind go into the summary:
    // kind_lines after the text's, kind_members into the JSON object.
    // `of` is the site the findings index: the whole site, which a search
    // pruned by --min-margin leaves larger than the report's.
    void add_findings(const Site& of, const std::vector<Finding>& findings, int decimals, std::string kind_lines,
                      std::string kind_members);
    // Lines written elsewhere (the products in the receivers' response
    // windows), `lines` of them, after the hits; and whether nothing has
    // been written yet (JSON's first object has no comma before it).
    void add_lines(std::string_view text, std::size_t lines);
    bool nothing_written() const;
    // Whether the format ends with a summary (the table and JSON do).
    bool has_summary() const;
    // The end: the summary of `exact`, the whole site's counts, or without
    // it one of the hits that were added.
    void finish(const Summary* exact);
    // The end of a report cut short by an interrupt, instead of finish():
    // the rows of levels held for their order are written as they are, and
    // JSON is closed as a valid document marked "complete": false.  The
    // other formats end where they are (the caller says so elsewhere).
    void cut_short();

    // For a levelled report, on another thread while an earlier batch is
    // added: the batch's levels and each receiver's margin order, made
    // with `pool`, for add() to take when the batch comes.
    void prepare_levelled(Grouped& batch, Pool& pool);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace scan
