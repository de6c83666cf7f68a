// Formatting the plan.  Frequencies are written with the input's decimals.
#include "plan/output.h"

#include <algorithm>
#include <cstdio>

#include "rf/format.h"

namespace plan {

namespace {

// Formats a report as text, CSV, JSON or a site file, and prepares what these share. check_set
// finds what comes closest to each channel, judging the plan's channels without the spares;
// channel_names gives every maker of a product its name, in the order the products' numbers refer
// to. The writers look up channels, spare marks, closest results and names by one index, so these
// lists must stay parallel. Tallies per group feed the headline, the shortfalls and the JSON
// groups, which keeps their counts in agreement.
std::string num(double v, int decimals) {
    char buf[rf::number_room + 1];
    char* end = rf::write_fixed(buf, v, decimals);
    return std::string(buf, end);
}

std::string freq(const Report& r, Tick t) { return num(r.problem.unit(t), r.problem.decimals); }

// A negative distance means that nothing was found to come close. The empty string becomes a dash
// in the text table and an empty field in the CSV.
std::string closest_text(const Report& r, std::size_t i) {
    const Closest& c = r.check.closest[i];
    return c.distance < 0 ? std::string() : freq(r, c.distance);
}

// The names must be the full list from channel_names, since a product can refer to fixed
// transmitters and existing channels, whose numbers lie beyond the chosen ones. CSV and JSON ask
// for the ascii form, the text table does not.
std::string product_text(const Report& r, const std::vector<std::string>& names, std::size_t i, bool ascii = false) {
    const Closest& c = r.check.closest[i];
    return c.distance < 0 ? std::string() : product_formula(c.product, names, ascii);
}

// Counts columns on the screen instead of bytes, so names with multibyte characters still line up.
// A string already wide enough is returned whole, never cut.
std::string pad(const std::string& s, std::size_t width) {
    std::size_t w = rf::display_width(s);
    return w >= width ? s : s + std::string(width - w, ' ');
}
std::string lpad(const std::string& s, std::size_t width) {
    std::size_t w = rf::display_width(s);
    return w >= width ? s : std::string(width - w, ' ') + s;
}

// A guard of 0 checks nothing and is left out of the list, so a group with all six at 0 reads "no
// rules".
std::string rules_text(const Report& r, const Rules& ru) {
    std::string out;
    auto add = [&](const char* name, Tick v) {
        if (v == 0) return;
        if (!out.empty()) out += ", ";
        out += std::string(name) + " " + freq(r, v);
    };
    add("tx-tx", ru.tx_tx);
    add("im3", ru.im3);
    add("im5", ru.im5);
    add("im7", ru.im7);
    add("im9", ru.im9);
    add("im3x3", ru.im3x3);
    return out.empty() ? "no rules" : out;
}

std::string short_number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// The spare list may be empty or shorter than the channels; a channel beyond its end belongs to
// the plan.
bool is_spare(const Report& r, std::size_t i) { return i < r.result.spare.size() && r.result.spare[i]; }

// Each group's channels of the plan and spares.
struct Tally {
    long plan = 0, spares = 0;
};
// The conditional yields a reference to one of the two counters, and the increment acts on that
// one. A group without channels keeps its zeros, so the result has an entry for each group.
std::vector<Tally> tallies(const Report& r) {
    std::vector<Tally> t(r.problem.groups.size());
    for (std::size_t i = 0; i < r.result.freq.size(); ++i)
        ++(is_spare(r, i) ? t[r.result.group_of[i]].spares : t[r.result.group_of[i]].plan);
    return t;
}

std::string seconds_text(double s) {
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.1f s", s);
    return secs;
}

std::string plural(long n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// The channels of the plan, and how many were wanted when some group falls
// short of its count: "7 of 12 channels wanted", or with groups of which
// some have no count "20 channels (iem 3 of 16 wanted)".
std::string count_text(const Report& r) {
    const auto t = tallies(r);
    long plan = 0, wanted = 0, spares = 0;
    bool all_counted = true;
    std::string short_ones;
    for (std::size_t g = 0; g < t.size(); ++g) {
        const Group& gr = r.problem.groups[g];
        plan += t[g].plan;
        spares += t[g].spares;
        all_counted = all_counted && gr.want >= 0;
        // A negative want stands for no count and adds nothing to the sum. The sum is printed only
        // when every group has a count, since otherwise it would leave out the open groups.
        wanted += std::max(0L, gr.want);
        if (gr.want >= 0 && t[g].plan < gr.want)
            short_ones += (short_ones.empty() ? "" : ", ") + gr.name + " " + std::to_string(t[g].plan) + " of " +
                          std::to_string(gr.want) + " wanted";
    }
    std::string out = plural(plan, "channel");
    if (!short_ones.empty())
        out = all_counted ? std::to_string(plan) + " of " + plural(wanted, "channel") + " wanted"
                          : out + " (" + short_ones + ")";
    if (spares > 0) out += " and " + plural(spares, "spare");
    return out;
}

// How far a proof that did not end got.
std::string proof_text(const Report& r) {
    const PlanResult& res = r.result;
    // The channels counted here include the spares, as the bound does. With a bound of 14, and 11
    // channels and 1 spare found, the gap is 14 - 12 = 2.
    const long n = static_cast<long>(res.freq.size()), gap = res.bound - n;
    char done[16];
    std::snprintf(done, sizeof done, "%.0f%%", 100 * res.proof_done);
    return std::string(done) + " through: a better set would have at most " + std::to_string(res.bound) +
           (res.spare.empty() || std::none_of(res.spare.begin(), res.spare.end(), [](char c) { return c != 0; })
                ? " channels"
                : " channels and spares") +
           ", a gap of " + std::to_string(gap);
}

// The order of the tests matters: a finished proof wins over everything, then an interrupted run,
// then a proof that ran out of time, and last a plain search. A negative bound means there is none
// to report, so the proof's progress is left out.
std::string status(const Report& r) {
    const PlanResult& res = r.result;
    const std::string secs = seconds_text(res.seconds);
    if (res.optimal) return "the most there are (proved, " + secs + ")";
    const bool bound = r.prove_asked && res.bound >= 0;
    if (res.stopped)
        return "the best found before the run was interrupted at " + secs + ", not proved the most there are" +
               (bound ? "; the proof was " + proof_text(r) : std::string());
    if (res.proof_stopped && bound) return "not proved the most there are: the proof stopped at the time (" + secs + "), " + proof_text(r);
    if (r.prove_asked) return "not proved the most there are (" + secs + ")";
    return "the best found in " + secs + ", not proved the most there are";
}

// The stretches of a group's candidates left without a channel (broken
// where the raster is, by an exclusion or between ranges), widest first.
std::string unused_text(const Report& r, int g, const std::vector<std::size_t>& mine) {
    const Group& gr = r.problem.groups[g];
    struct Gap {
        Tick lo, hi;
    };
    std::vector<Gap> gaps;
    std::vector<Tick> taken;
    for (auto i : mine) taken.push_back(r.result.freq[i]);
    std::sort(taken.begin(), taken.end());
    const auto& c = gr.candidates;
    for (std::size_t i = 0; i < c.size();) {
        if (std::binary_search(taken.begin(), taken.end(), c[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        // A stretch grows while the next candidate is at most one step away and not taken. With
        // step 25, candidates 100, 125, 150, 175, 250 and 150 taken, the stretches are 100-125,
        // 175-175 and 250-250. This relies on the candidates being in ascending order.
        while (j + 1 < c.size() && c[j + 1] - c[j] <= gr.step && !std::binary_search(taken.begin(), taken.end(), c[j + 1]))
            ++j;
        gaps.push_back(Gap{c[i], c[j]});
        i = j + 1;
    }
    // The width is the distance between the ends, so a lone candidate has width 0. The stable sort
    // leaves stretches of equal width in order of frequency.
    std::stable_sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.hi - a.lo > b.hi - b.lo; });
    const std::size_t shown = std::min<std::size_t>(gaps.size(), 8);
    if (!shown) return "";
    std::string out = "  unused ranges";
    if (shown < gaps.size()) out += " (the " + std::to_string(shown) + " widest of " + std::to_string(gaps.size()) + ")";
    out += ":";
    for (std::size_t k = 0; k < shown; ++k) out += " " + freq(r, gaps[k].lo) + "-" + freq(r, gaps[k].hi);
    return out + "\n";
}

// One group's heading: its channels against its count, minimum and spares.
std::string group_heading(const Report& r, int g, const Tally& t) {
    const Group& gr = r.problem.groups[g];
    std::string out = "\ngroup " + gr.name + ": " + std::to_string(t.plan);
    out += gr.want < 0 ? " (as many as possible)" : " of " + std::to_string(gr.want) + " wanted";
    if (gr.min > 0) out += ", at least " + std::to_string(gr.min);
    if (gr.spares > 0) out += ", " + std::to_string(t.spares) + " of " + plural(gr.spares, "spare");
    if (gr.priority != 0) out += ", priority " + std::to_string(gr.priority);
    if (gr.weight != 1) out += ", weight " + short_number(gr.weight);
    return out + "; " + rules_text(r, gr.rules) + "\n";
}

// A group's table: its channels, then apart its spares.
std::string group_table(const Report& r, const std::vector<std::string>& names, const std::vector<std::size_t>& mine) {
    // The starting widths are those of the headings "name", "freq" and "closest", so a column is
    // never narrower than its title. They are widened over channels and spares together to keep
    // both parts of the table aligned.
    std::size_t wn = 4, wf = 4, wc = 7;
    for (auto i : mine) {
        wn = std::max(wn, rf::display_width(names[i]));
        wf = std::max(wf, freq(r, r.result.freq[i]).size());
        wc = std::max(wc, closest_text(r, i).size());
    }
    std::string out = "  " + pad("name", wn) + "  " + lpad("freq", wf) + "  " + lpad("closest", wc) + "  product\n";
    // Two passes over the same list: the first prints the channels of the plan, the second the
    // spares. The line introducing the spares appears before the first of them, and not at all
    // when there are none.
    for (int spares = 0; spares < 2; ++spares) {
        bool first = true;
        for (auto i : mine) {
            if (is_spare(r, i) != (spares == 1)) continue;
            if (spares && first) out += "  spares, each free with the whole plan and the other spares:\n";
            first = false;
            const std::string c = closest_text(r, i);
            out += "  " + pad(names[i], wn) + "  " + lpad(freq(r, r.result.freq[i]), wf) + "  " + lpad(c.empty() ? "-" : c, wc) +
                   "  " + product_text(r, names, i) + "\n";
        }
    }
    return out;
}

}  // namespace

// A spare is judged against the whole set, since it must be free beside everything else. A channel
// of the plan is judged against the plan alone, because spares are off the air and should not show
// up as its closest. The first check supplies the result, and the closest entries of the plan's
// channels are then replaced from the second.
CheckResult check_set(const Problem& p, const PlanResult& res) {
    std::vector<Chosen> all, on_air;
    std::vector<int> index;  // of each channel on air in the whole set
    for (std::size_t i = 0; i < res.freq.size(); ++i) {
        all.push_back({res.group_of[i], res.freq[i]});
        if (i < res.spare.size() && res.spare[i]) continue;
        on_air.push_back(all.back());
        index.push_back(static_cast<int>(i));
    }
    CheckResult whole = check_plan(p, all);
    // Without spares both checks would be the same, so the second is saved.
    if (on_air.size() == all.size()) return whole;
    // The makers of the plan alone: its channels, then the fixed transmitters
    // and the existing channels.
    const int n = static_cast<int>(on_air.size()), spares = static_cast<int>(all.size()) - n;
    // The second check numbers its makers without the spares, while the names follow the whole
    // set. With five chosen and numbers 1 and 3 spare, index is 0, 2, 4: maker 1 becomes 2, and
    // maker 3, the first after the channels, becomes 3 + 2 = 5. Negative numbers name no maker and
    // pass through.
    auto maker = [&](int m) { return m < 0 ? m : m < n ? index[static_cast<std::size_t>(m)] : m + spares; };
    const CheckResult plan = check_plan(p, on_air);
    for (int k = 0; k < n; ++k) {
        Closest c = plan.closest[static_cast<std::size_t>(k)];
        c.product.a = maker(c.product.a);
        c.product.b = maker(c.product.b);
        c.product.c = maker(c.product.c);
        whole.closest[static_cast<std::size_t>(index[static_cast<std::size_t>(k)])] = c;
    }
    return whole;
}

// Chosen channels come first, then fixed transmitters, then existing channels: the order in which
// products number their makers, so it must not change alone. Plan channels and spares are counted
// apart, and a spare uses up none of the crew's names. With two such names for group mic, its
// third plan channel is called "mic 3".
std::vector<std::string> channel_names(const Report& r) {
    std::vector<std::string> out;
    std::vector<long> plan(r.problem.groups.size(), 0), spares(r.problem.groups.size(), 0);
    for (std::size_t i = 0; i < r.result.freq.size(); ++i) {
        const int g = r.result.group_of[i];
        const Group& gr = r.problem.groups[g];
        if (is_spare(r, i)) {
            out.push_back(gr.name + " spare " + std::to_string(++spares[g]));
        } else {
            const auto k = static_cast<std::size_t>(plan[g]++);
            out.push_back(k < gr.channel_names.size() ? gr.channel_names[k] : gr.name + " " + std::to_string(k + 1));
        }
    }
    for (const auto& t : r.problem.fixed_tx) out.push_back(t.name);
    for (const auto& e : r.problem.existing) out.push_back(e.name);
    return out;
}

// Names are made for the full set before the spares are dropped, so a channel has the same name
// here as in the other outputs. The two lists stay parallel.
OnAir on_air(const Report& r) {
    OnAir out;
    const std::vector<std::string> names = channel_names(r);
    for (std::size_t i = 0; i < r.result.freq.size(); ++i)
        if (!is_spare(r, i)) {
            out.set.push_back({r.result.group_of[i], r.result.freq[i]});
            out.names.push_back(names[i]);
        }
    return out;
}

std::vector<std::string> shortfalls(const Report& r) {
    std::vector<std::string> out;
    const auto t = tallies(r);
    const PlanResult& res = r.result;
    long plan = 0, wanted = 0;
    bool all_counted = true;
    for (std::size_t g = 0; g < t.size(); ++g) {
        plan += t[g].plan;
        wanted += std::max(0L, r.problem.groups[g].want);
        all_counted = all_counted && r.problem.groups[g].want >= 0;
    }
    // A lone group's shortage is reported without its name. With several groups the loop below
    // names each short one instead, so the same shortage is not listed twice.
    if (all_counted && plan < wanted && t.size() == 1) out.push_back(std::to_string(plan) + " of " + std::to_string(wanted) + " wanted");
    for (std::size_t g = 0; g < t.size(); ++g) {
        const Group& gr = r.problem.groups[g];
        const std::string who = "group " + gr.name + ": ";
        if (t.size() > 1 && gr.want >= 0 && t[g].plan < gr.want)
            out.push_back(who + std::to_string(t[g].plan) + " of " + std::to_string(gr.want) + " wanted");
        // Only a finished proof allows the claim that no set meets the minimums; otherwise the
        // message says just that none was found.
        if (t[g].plan < gr.min)
            out.push_back(who + "minimum of " + std::to_string(gr.min) + " not met: " + std::to_string(t[g].plan) + ", " +
                          std::to_string(gr.min - t[g].plan) + " short" +
                          (res.optimal ? " (proved: no set meets every minimum)" : " (no set found meets it)"));
        if (t[g].spares < gr.spares)
            out.push_back(who + std::to_string(t[g].spares) + " of " + plural(gr.spares, "spare"));
    }
    if (r.prove_asked && res.proof_stopped && res.bound >= 0)
        out.push_back("the proof stopped at the time, " + proof_text(r));
    return out;
}

std::string write_text(const Report& r) {
    const Problem& p = r.problem;
    const PlanResult& res = r.result;
    const std::vector<std::string> names = channel_names(r);
    std::string out = count_text(r) + ": " + status(r) + "; " + res.method + "\n";
    if (!res.note.empty()) out += res.note + "\n";
    // The prefix picks the lines about a named group. A lone group's missing count and the stopped
    // proof lack it and are skipped, as count_text and status already tell them.
    for (const auto& line : shortfalls(r))
        if (line.rfind("group ", 0) == 0) out += line + "\n";  // the rest is in the headline
    const auto t = tallies(r);
    for (std::size_t g = 0; g < p.groups.size(); ++g) {
        std::vector<std::size_t> mine;
        for (std::size_t i = 0; i < res.freq.size(); ++i)
            if (res.group_of[i] == static_cast<int>(g)) mine.push_back(i);
        out += group_heading(r, static_cast<int>(g), t[g]);
        out += group_table(r, names, mine);
        out += unused_text(r, static_cast<int>(g), mine);
    }
    if (!p.fixed_tx.empty() || !p.fixed_rx.empty())
        out += "\nchecked with " + std::to_string(p.fixed_tx.size()) + " fixed transmitters and " +
               std::to_string(p.fixed_rx.size()) + " fixed receivers\n";
    return out;
}

std::string write_csv(const Report& r) {
    const std::vector<std::string> names = channel_names(r);
    std::string out = "group,name,freq,closest,product,spare\n";
    // Names and formulas go through csv_field because they can hold commas or quotes; the numbers
    // are written as they are. The spare column stays empty for a channel of the plan.
    for (std::size_t i = 0; i < r.result.freq.size(); ++i)
        out += rf::csv_field(r.problem.groups[r.result.group_of[i]].name) + "," + rf::csv_field(names[i]) + "," +
               freq(r, r.result.freq[i]) + "," + closest_text(r, i) + "," + rf::csv_field(product_text(r, names, i, true)) +
               "," + (is_spare(r, i) ? "yes" : "") + "\n";
    return out;
}

namespace {

// A group without a count gets null for wanted, which keeps it apart from a count of 0.
std::string json_groups(const Report& r) {
    const auto t = tallies(r);
    std::string out;
    for (std::size_t g = 0; g < r.problem.groups.size(); ++g) {
        const Group& gr = r.problem.groups[g];
        if (g) out += ",";
        out += "{\"name\":" + rf::json_string(gr.name) + ",\"chosen\":" + std::to_string(t[g].plan) +
               ",\"wanted\":" + (gr.want < 0 ? std::string("null") : std::to_string(gr.want)) +
               ",\"min\":" + std::to_string(gr.min) + ",\"min_met\":" + (t[g].plan >= gr.min ? "true" : "false") +
               ",\"spares\":" + std::to_string(t[g].spares) + ",\"spares_wanted\":" + std::to_string(gr.spares) +
               ",\"priority\":" + std::to_string(gr.priority) + ",\"weight\":" + short_number(gr.weight) + "}";
    }
    return out;
}

}  // namespace

std::string write_json(const Report& r) {
    const PlanResult& res = r.result;
    const std::vector<std::string> names = channel_names(r);
    std::string out = "{\"channels\":[";
    for (std::size_t i = 0; i < res.freq.size(); ++i) {
        if (i) out += ",";
        out += "{\"group\":" + rf::json_string(r.problem.groups[res.group_of[i]].name) +
               ",\"name\":" + rf::json_string(names[i]) + ",\"freq\":" + freq(r, res.freq[i]) +
               ",\"spare\":" + (is_spare(r, i) ? "true" : "false");
        const Closest& c = r.check.closest[i];
        // The product and its order are written only beside a real distance; otherwise closest is
        // null and both keys are absent, so a reader must not expect them.
        if (c.distance >= 0)
            out += ",\"closest\":" + freq(r, c.distance) + ",\"product\":" + rf::json_string(product_text(r, names, i, true)) +
                   ",\"order\":" + std::to_string(c.product.order());
        else
            out += ",\"closest\":null";
        out += "}";
    }
    out += "],\"groups\":[" + json_groups(r);
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.3f", res.seconds);
    // "interrupted" only in a run cut short, "proof" only for a proof asked
    // for that did not end: a whole run's document stays as it was.
    out += std::string("],\"optimal\":") + (res.optimal ? "true" : "false") +
           (res.stopped ? ",\"interrupted\":true" : "");
    // A finished proof needs no such object, and a negative bound gives nothing to put in it. The
    // gap is taken from all chosen channels, spares included, as in the text report.
    if (r.prove_asked && !res.optimal && res.bound >= 0) {
        char done[32];
        std::snprintf(done, sizeof done, "%.3f", res.proof_done);
        out += ",\"proof\":{\"stopped_at_time\":" + std::string(res.proof_stopped ? "true" : "false") +
               ",\"searched\":" + done + ",\"bound\":" + std::to_string(res.bound) +
               ",\"gap\":" + std::to_string(res.bound - static_cast<long>(res.freq.size())) + "}";
    }
    out += ",\"method\":" + rf::json_string(res.method) + ",\"seconds\":" + secs + "}\n";
    return out;
}

std::string write_site(const Report& r) {
    // The group column is a note to the scan, and tells --check the groups.
    std::string out = "name,freq,role,bandwidth,group\n";
    const Problem& p = r.problem;
    auto bw = [](double v) { return num(v, rf::max_decimals).erase(0, 0); };
    // Zeros are cut only after a decimal point, so 0.200 becomes 0.2 and 8.000 becomes 8, while a
    // whole 100 keeps its zeros.
    auto trim_bw = [&](double v) {
        std::string s = bw(v);
        if (s.find('.') != std::string::npos) {
            while (s.back() == '0') s.pop_back();
            if (s.back() == '.') s.pop_back();
        }
        return s;
    };
    const std::vector<std::string> names = channel_names(r);
    for (std::size_t i = 0; i < r.result.freq.size(); ++i) {
        if (is_spare(r, i)) continue;  // on the shelf, not on air
        std::string name = rf::csv_field(names[i]), f = freq(r, r.result.freq[i]);
        std::string b = trim_bw(p.groups[r.result.group_of[i]].bandwidth);
        out += name + "," + f + ",txrx," + b + "," + rf::csv_field(p.groups[r.result.group_of[i]].name) + "\n";
    }
    // Existing channels are on air as well, so they are written like the chosen ones, with their
    // group and its bandwidth.
    for (const auto& e : p.existing)
        out += rf::csv_field(e.name) + "," + freq(r, e.freq) + ",txrx," + trim_bw(p.groups[e.group].bandwidth) + "," +
               rf::csv_field(p.groups[e.group].name) + "\n";
    // Fixed stations are written from their exact value with up to the most decimals, not rounded
    // to the decimals of the plan. They belong to no group, so the last column is left empty.
    for (const auto& t : p.fixed_tx) out += rf::csv_field(t.name) + "," + trim_bw(t.exact) + ",tx," + trim_bw(t.bandwidth) + ",\n";
    for (const auto& t : p.fixed_rx) out += rf::csv_field(t.name) + "," + trim_bw(t.exact) + ",rx," + trim_bw(t.bandwidth) + ",\n";
    return out;
}

}  // namespace plan
