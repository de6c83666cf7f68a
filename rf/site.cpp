// Reading a site from CSV: header, fields, numbers and the checks that stop
// a run at the first line that cannot be used.
#include "rf/site.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "toolkit/console/console.h"

namespace rf {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && (blank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// A bandwidth or frequency field: a finite number of at least 0.
double read_value(std::string_view field, const char* what, bool& given,
                  const std::string& file, int line) {
    given = !field.empty();
    if (!given) return 0;
    auto v = whole_number(field);
    if (!v) throw InputError(file, line, std::string(what) + " " + quoted(field) + " is not a number");
    if (!std::isfinite(*v)) throw InputError(file, line, std::string(what) + " " + quoted(field) + " is out of range");
    if (*v < 0) throw InputError(file, line, "negative " + std::string(what) + " " + quoted(field));
    return *v + 0.0;  // no negative zero
}

struct Columns {
    int name = -1, freq = -1, role = -1, bandwidth = -1;
    std::size_t count = 0;
};

Columns read_header(std::string_view line, const std::string& file, int at) {
    std::vector<std::string> fields;
    try {
        fields = split_csv_line(line);
    } catch (const std::invalid_argument& e) {
        throw InputError(file, at, e.what());
    }
    Columns c;
    c.count = fields.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string key = lower(fields[i]);
        int* slot = key == "name" ? &c.name
                    : key == "freq" ? &c.freq
                    : key == "role" ? &c.role
                    : key == "bandwidth" ? &c.bandwidth
                                         : nullptr;
        if (!slot) continue;  // other columns are the user's notes
        if (*slot >= 0) throw InputError(file, at, "column " + quoted(key) + " appears twice");
        *slot = static_cast<int>(i);
    }
    for (auto [index, key] : {std::pair{c.name, "name"}, {c.freq, "freq"}, {c.role, "role"}})
        if (index < 0) throw InputError(file, at, "the header has no column " + quoted(key));
    return c;
}

}  // namespace

InputError::InputError(const std::string& f, int l, const std::string& r)
    : std::runtime_error(f + ":" + std::to_string(l) + ": " + r), file(f), line(l), reason(r) {}

std::optional<double> whole_number(std::string_view field) {
    std::string text(trim(field));
    if (text.empty()) return std::nullopt;
    const char* end = nullptr;
    double v = con::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return v;
}

int decimals_of(std::string_view number) {
    number = trim(number);
    std::size_t point = number.find('.');
    std::size_t e = number.find_first_of("eE");
    int fraction = 0;
    if (point != std::string_view::npos) {
        for (std::size_t i = point + 1; i < number.size() && std::isdigit(static_cast<unsigned char>(number[i])); ++i)
            ++fraction;
    }
    long exponent = 0;
    if (e != std::string_view::npos) {
        std::size_t i = e + 1;
        bool neg = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
        for (; i < number.size() && std::isdigit(static_cast<unsigned char>(number[i])); ++i)
            exponent = std::min(exponent * 10 + (number[i] - '0'), 1000L);
        if (neg) exponent = -exponent;
    }
    return static_cast<int>(std::clamp(fraction - exponent, 0L, 1000L));
}

std::vector<std::string> split_csv_line(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && blank(line[i])) ++i;
        std::string field;
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) throw std::invalid_argument("unterminated quoted field");
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            while (i < line.size() && (blank(line[i]) || line[i] == '\r')) ++i;
            if (i < line.size() && line[i] != ',') throw std::invalid_argument("text after a closing quote");
        } else {
            std::size_t end = line.find(',', i);
            if (end == std::string_view::npos) end = line.size();
            std::string_view raw = trim(line.substr(i, end - i));
            if (raw.find('"') != std::string_view::npos)
                throw std::invalid_argument("a quote inside an unquoted field");
            field = raw;
            i = end;
        }
        fields.push_back(std::move(field));
        if (i >= line.size()) return fields;
        ++i;  // the comma
    }
}

Site read_site(std::string_view text, const std::string& file) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
    Site site;
    std::optional<Columns> cols;
    int line_no = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_no;
        if (trim(line).empty()) continue;
        if (!cols) {
            cols = read_header(line, file, line_no);
            continue;
        }
        std::vector<std::string> f;
        try {
            f = split_csv_line(line);
        } catch (const std::invalid_argument& e) {
            throw InputError(file, line_no, e.what());
        }
        if (f.size() > cols->count)
            throw InputError(file, line_no, std::to_string(f.size()) + " fields where the header has " +
                                                std::to_string(cols->count));
        f.resize(cols->count);
        Station s;
        s.line = line_no;
        s.name = f[cols->name];
        if (s.name.empty()) throw InputError(file, line_no, "no name");
        bool given = false;
        s.freq = read_value(f[cols->freq], "frequency", given, file, line_no);
        if (!given) throw InputError(file, line_no, "no frequency");
        if (cols->bandwidth >= 0) s.bandwidth = read_value(f[cols->bandwidth], "bandwidth", given, file, line_no);
        std::string role = lower(f[cols->role]);
        if (role.empty()) throw InputError(file, line_no, "no role (tx or rx)");
        bool is_tx = role == "tx";
        if (!is_tx && role != "rx")
            throw InputError(file, line_no, "unknown role " + quoted(f[cols->role]) + " (tx or rx)");
        auto& list = is_tx ? site.tx : site.rx;
        if (list.size() == max_stations)
            throw InputError(file, line_no, "more than " + std::to_string(max_stations) +
                                                (is_tx ? " transmitters" : " receivers"));
        int& decimals = is_tx ? site.tx_decimals : site.rx_decimals;
        decimals = std::max(decimals, decimals_of(f[cols->freq]));
        list.push_back(std::move(s));
    }
    if (!cols) throw InputError(file, std::max(line_no, 1), "no header line (name,freq,role,bandwidth)");
    return site;
}

}  // namespace rf
