// Reading a site from CSV: header, fields, numbers and the checks that stop
// a run at the first line that cannot be used.
#include "rf/site.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

#include "rf/format.h"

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

// A field as a message shows it: cut past 60 characters.
std::string quoted(std::string_view s) { return "'" + cut_text(s, 60) + "'"; }

// A number as the file writes it, with a decimal point: a file separated by
// semicolons writes decimal commas.
std::string with_point(std::string_view field, char separator) {
    std::string text(field);
    if (separator == ';') std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

// A bandwidth or frequency field: a finite number of at least 0.
double read_value(std::string_view field, const char* what, bool& given, char separator,
                  const std::string& file, int line) {
    given = !field.empty();
    if (!given) return 0;
    auto v = whole_number(with_point(field, separator));
    if (!v) throw InputError(file, line, std::string(what) + " " + quoted(field) + " is not a number");
    if (!std::isfinite(*v)) throw InputError(file, line, std::string(what) + " " + quoted(field) + " is out of range");
    if (*v < 0) throw InputError(file, line, "negative " + std::string(what) + " " + quoted(field));
    return *v + 0.0;  // no negative zero
}

// Where each known column stands in a line (-1: not in the file), how many
// fields the header has, and what separates them.
struct Columns {
    int name = -1, freq = -1, role = -1, bandwidth = -1;
    std::size_t count = 0;
    char separator = ',';
};

// The columns read: a new one is a member above and a row here.
struct KnownColumn {
    const char* key;  // as the header writes it, in any case
    int Columns::*index;
    bool needed;
};
constexpr KnownColumn known_columns[] = {
    {"name", &Columns::name, true},
    {"freq", &Columns::freq, true},
    {"role", &Columns::role, true},
    {"bandwidth", &Columns::bandwidth, false},
};

// Semicolons when the header has more of them than commas, outside quotes:
// what a spreadsheet writes where the decimal mark is a comma.
char separator_of(std::string_view header) {
    std::size_t commas = 0, semicolons = 0;
    bool quoted = false;
    for (char c : header) {
        if (c == '"') quoted = !quoted;
        if (!quoted) commas += c == ',', semicolons += c == ';';
    }
    return semicolons > commas ? ';' : ',';
}

Columns read_header(std::string_view line, const std::string& file, int at) {
    Columns c;
    c.separator = separator_of(line);
    std::vector<std::string> fields;
    try {
        fields = split_csv_line(line, c.separator);
    } catch (const std::invalid_argument& e) {
        throw InputError(file, at, e.what());
    }
    c.count = fields.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string key = lower(fields[i]);
        const auto known = std::find_if(std::begin(known_columns), std::end(known_columns),
                                        [&](const KnownColumn& k) { return key == k.key; });
        if (known == std::end(known_columns)) continue;  // other columns are the user's notes
        int& slot = c.*(known->index);
        if (slot >= 0) throw InputError(file, at, "column " + quoted(key) + " appears twice");
        slot = static_cast<int>(i);
    }
    for (const KnownColumn& k : known_columns)
        if (k.needed && c.*(k.index) < 0) throw InputError(file, at, "the header has no column " + quoted(k.key));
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

int decimals_of_value(double value) {
    const double noise = 1e-9 * std::max(1.0, std::abs(value));
    double scale = 1;
    for (int d = 0; d < max_decimals; ++d, scale *= 10)
        if (std::abs(std::round(value * scale) / scale - value) <= noise) return d;
    return max_decimals;
}

int decimals_needed(std::string_view text, double value) {
    const int written = decimals_of(text);
    // The decimals of the same text without the zeros that end its digits.
    std::string digits(trim(text));
    const std::size_t e = digits.find_first_of("eE");
    std::string mantissa = digits.substr(0, e), exponent = e == std::string::npos ? "" : digits.substr(e);
    if (mantissa.find('.') != std::string::npos)
        while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    const int significant = decimals_of(mantissa + exponent);
    const int needed = decimals_of_value(value);
    return significant > needed ? needed : written;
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

std::vector<std::string> split_csv_line(std::string_view line, char separator) {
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
            if (i < line.size() && line[i] != separator) throw std::invalid_argument("text after a closing quote");
        } else {
            std::size_t end = line.find(separator, i);
            if (end == std::string_view::npos) end = line.size();
            std::string_view raw = trim(line.substr(i, end - i));
            if (raw.find('"') != std::string_view::npos)
                throw std::invalid_argument("a quote inside an unquoted field");
            field = raw;
            i = end;
        }
        fields.push_back(std::move(field));
        if (i >= line.size()) return fields;
        ++i;  // the separator
    }
}

Site read_site(std::string_view text, const std::string& file) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
    Site site;
    std::optional<Columns> cols;
    // The line of each name so far, by role: a name stands for one station
    // in every result.
    std::unordered_map<std::string, int> tx_lines, rx_lines;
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
            f = split_csv_line(line, cols->separator);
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
        s.freq = read_value(f[cols->freq], "frequency", given, cols->separator, file, line_no);
        if (!given) throw InputError(file, line_no, "no frequency");
        if (cols->bandwidth >= 0)
            s.bandwidth = read_value(f[cols->bandwidth], "bandwidth", given, cols->separator, file, line_no);
        std::string role = lower(f[cols->role]);
        if (role.empty()) throw InputError(file, line_no, "no role (tx or rx)");
        bool is_tx = role == "tx";
        if (!is_tx && role != "rx")
            throw InputError(file, line_no, "unknown role " + quoted(f[cols->role]) + " (tx or rx)");
        auto& list = is_tx ? site.tx : site.rx;
        if (list.size() == max_stations)
            throw InputError(file, line_no, "more than " + std::to_string(max_stations) +
                                                (is_tx ? " transmitters" : " receivers"));
        const auto [first, fresh] = (is_tx ? tx_lines : rx_lines).emplace(s.name, line_no);
        if (!fresh)
            throw InputError(file, line_no, std::string(is_tx ? "transmitter " : "receiver ") + quoted(s.name) +
                                                " is named on line " + std::to_string(first->second) + " already");
        s.decimals = decimals_needed(with_point(f[cols->freq], cols->separator), s.freq);
        int& decimals = is_tx ? site.tx_decimals : site.rx_decimals;
        decimals = std::max(decimals, s.decimals);
        list.push_back(std::move(s));
    }
    if (!cols) throw InputError(file, std::max(line_no, 1), "no header line (name,freq,role,bandwidth)");
    return site;
}

}  // namespace rf
