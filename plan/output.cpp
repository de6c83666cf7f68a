// Formatting the plan.  Frequencies are written with the input's decimals.
#include "plan/output.h"

#include <algorithm>
#include <cstdio>

#include "rf/format.h"

namespace plan {

namespace {

std::string num(double v, int decimals) {
    char buf[rf::number_room + 1];
    char* end = rf::write_fixed(buf, v, decimals);
    return std::string(buf, end);
}

std::string freq(const Report& r, Tick t) { return num(r.problem.unit(t), r.problem.decimals); }

std::string closest_text(const Report& r, std::size_t i) {
    const Closest& c = r.check.closest[i];
    return c.distance < 0 ? std::string() : freq(r, c.distance);
}

std::string product_text(const Report& r, std::size_t i, bool ascii = false) {
    const Closest& c = r.check.closest[i];
    return c.distance < 0 ? std::string() : product_formula(c.product, r.check.names, ascii);
}

std::string pad(const std::string& s, std::size_t width) {
    std::size_t w = rf::display_width(s);
    return w >= width ? s : s + std::string(width - w, ' ');
}
std::string lpad(const std::string& s, std::size_t width) {
    std::size_t w = rf::display_width(s);
    return w >= width ? s : std::string(width - w, ' ') + s;
}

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

std::string status(const Report& r) {
    const PlanResult& res = r.result;
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.1f s", res.seconds);
    if (res.optimal) return std::string("the most there are (proved, ") + secs + ")";
    if (res.stopped)
        return std::string("the best found before the run was interrupted at ") + secs +
               ", not proved the most there are";
    if (r.prove_asked) return std::string("not proved the most there are (") + secs + ")";
    return std::string("the best found in ") + secs + ", not proved the most there are";
}

}  // namespace

std::string write_text(const Report& r) {
    const Problem& p = r.problem;
    const PlanResult& res = r.result;
    std::string out;
    out += std::to_string(res.chosen.size()) + " channel" + (res.chosen.size() == 1 ? "" : "s") + ": " + status(r) +
           "; " + res.method + "\n";
    if (!res.note.empty()) out += res.note + "\n";
    for (std::size_t g = 0; g < p.groups.size(); ++g) {
        const Group& gr = p.groups[g];
        std::vector<std::size_t> mine;
        for (std::size_t i = 0; i < res.chosen.size(); ++i)
            if (res.group_of[i] == static_cast<int>(g)) mine.push_back(i);
        out += "\ngroup " + gr.name + ": " + std::to_string(mine.size());
        out += gr.want < 0 ? " (as many as possible)" : " of " + std::to_string(gr.want) + " wanted";
        out += "; " + rules_text(r, gr.rules) + "\n";
        std::size_t wn = 4, wf = 4, wc = 7;
        for (auto i : mine) {
            wn = std::max(wn, rf::display_width(r.check.names[i]));
            wf = std::max(wf, freq(r, res.freq[i]).size());
            wc = std::max(wc, closest_text(r, i).size());
        }
        out += "  " + pad("name", wn) + "  " + lpad("freq", wf) + "  " + lpad("closest", wc) + "  product\n";
        for (auto i : mine)
            out += "  " + pad(r.check.names[i], wn) + "  " + lpad(freq(r, res.freq[i]), wf) + "  " +
                   lpad(closest_text(r, i).empty() ? "-" : closest_text(r, i), wc) + "  " + product_text(r, i) + "\n";
        // The stretches of candidates left without a channel (broken where
        // the raster is, by an exclusion or between ranges), widest first.
        struct Gap {
            Tick lo, hi;
        };
        std::vector<Gap> gaps;
        std::vector<Tick> taken;
        for (auto i : mine) taken.push_back(res.freq[i]);
        std::sort(taken.begin(), taken.end());
        const auto& c = gr.candidates;
        for (std::size_t i = 0; i < c.size();) {
            if (std::binary_search(taken.begin(), taken.end(), c[i])) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j + 1 < c.size() && c[j + 1] - c[j] <= gr.step && !std::binary_search(taken.begin(), taken.end(), c[j + 1]))
                ++j;
            gaps.push_back(Gap{c[i], c[j]});
            i = j + 1;
        }
        std::stable_sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.hi - a.lo > b.hi - b.lo; });
        const std::size_t shown = std::min<std::size_t>(gaps.size(), 8);
        if (shown) {
            out += "  unused ranges";
            out += shown < gaps.size() ? " (the " + std::to_string(shown) + " widest of " + std::to_string(gaps.size()) + ")"
                                       : std::string();
            out += ":";
            for (std::size_t k = 0; k < shown; ++k) out += " " + freq(r, gaps[k].lo) + "-" + freq(r, gaps[k].hi);
            out += "\n";
        }
    }
    if (!p.fixed_tx.empty() || !p.fixed_rx.empty())
        out += "\nchecked with " + std::to_string(p.fixed_tx.size()) + " fixed transmitters and " +
               std::to_string(p.fixed_rx.size()) + " fixed receivers\n";
    return out;
}

std::string write_csv(const Report& r) {
    std::string out = "group,name,freq,closest,product\n";
    for (std::size_t i = 0; i < r.result.chosen.size(); ++i)
        out += rf::csv_field(r.problem.groups[r.result.group_of[i]].name) + "," + rf::csv_field(r.check.names[i]) + "," +
               freq(r, r.result.freq[i]) + "," + closest_text(r, i) + "," + rf::csv_field(product_text(r, i, true)) + "\n";
    return out;
}

std::string write_json(const Report& r) {
    const PlanResult& res = r.result;
    std::string out = "{\"channels\":[";
    for (std::size_t i = 0; i < res.chosen.size(); ++i) {
        if (i) out += ",";
        out += "{\"group\":" + rf::json_string(r.problem.groups[res.group_of[i]].name) +
               ",\"name\":" + rf::json_string(r.check.names[i]) + ",\"freq\":" + freq(r, res.freq[i]);
        const Closest& c = r.check.closest[i];
        if (c.distance >= 0)
            out += ",\"closest\":" + freq(r, c.distance) + ",\"product\":" + rf::json_string(product_text(r, i, true)) +
                   ",\"order\":" + std::to_string(c.product.order());
        else
            out += ",\"closest\":null";
        out += "}";
    }
    out += "],\"groups\":[";
    for (std::size_t g = 0; g < r.problem.groups.size(); ++g) {
        const Group& gr = r.problem.groups[g];
        long n = 0;
        for (int x : res.group_of) n += x == static_cast<int>(g);
        if (g) out += ",";
        out += "{\"name\":" + rf::json_string(gr.name) + ",\"chosen\":" + std::to_string(n) +
               ",\"wanted\":" + (gr.want < 0 ? std::string("null") : std::to_string(gr.want)) + "}";
    }
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.3f", res.seconds);
    // "interrupted" only in a run cut short: a whole run's document stays as it was.
    out += std::string("],\"optimal\":") + (res.optimal ? "true" : "false") +
           (res.stopped ? ",\"interrupted\":true" : "") + ",\"method\":" +
           rf::json_string(res.method) + ",\"seconds\":" + secs + "}\n";
    return out;
}

std::string write_site(const Report& r) {
    // The group column is a note to the scan, and tells --check the groups.
    std::string out = "name,freq,role,bandwidth,group\n";
    const Problem& p = r.problem;
    auto bw = [](double v) { return num(v, rf::max_decimals).erase(0, 0); };
    auto trim_bw = [&](double v) {
        std::string s = bw(v);
        if (s.find('.') != std::string::npos) {
            while (s.back() == '0') s.pop_back();
            if (s.back() == '.') s.pop_back();
        }
        return s;
    };
    for (std::size_t i = 0; i < r.result.chosen.size(); ++i) {
        std::string name = rf::csv_field(r.check.names[i]), f = freq(r, r.result.freq[i]);
        std::string b = trim_bw(p.groups[r.result.group_of[i]].bandwidth);
        out += name + "," + f + ",txrx," + b + "," + rf::csv_field(p.groups[r.result.group_of[i]].name) + "\n";
    }
    for (const auto& e : p.existing)
        out += rf::csv_field(e.name) + "," + freq(r, e.freq) + ",txrx," + trim_bw(p.groups[e.group].bandwidth) + "," +
               rf::csv_field(p.groups[e.group].name) + "\n";
    for (const auto& t : p.fixed_tx) out += rf::csv_field(t.name) + "," + trim_bw(t.exact) + ",tx," + trim_bw(t.bandwidth) + ",\n";
    for (const auto& t : p.fixed_rx) out += rf::csv_field(t.name) + "," + trim_bw(t.exact) + ",rx," + trim_bw(t.bandwidth) + ",\n";
    return out;
}

}  // namespace plan
