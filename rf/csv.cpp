// Reading inputs: the bytes from a descriptor or from memory within their
// limits, the lines, the CSV records and their header.
#include "rf/csv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "rf/format.h"

namespace rf {

// Joins the parts into one message such as "a.csv:3: reason" for what(), and keeps each part as
// well, so that a caller can use the line or the reason without parsing the message.
InputError::InputError(const std::string& f, int l, const std::string& r)
    : std::runtime_error(f + ":" + std::to_string(l) + ": " + r), file(f), line(l), reason(r) {}

// Whole multiples of 1048576 are shown in MiB, so 2097152 gives "2 MiB", while 1500000 stays
// "1500000 bytes": a limit is named exactly, without rounding.
std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t mib = std::uint64_t(1) << 20;
    return bytes % mib == 0 ? std::to_string(bytes / mib) + " MiB" : std::to_string(bytes) + " bytes";
}

// label_ copies name_, not the parameter, which has been moved from by then; name_ must therefore
// stay declared before label_ in the class.
InputText::InputText(std::string_view text, std::string name, InputLimits limits)
    : name_(std::move(name)), label_(name_), limits_(limits), text_(text) {}

// A descriptor passed in stays the caller's: owned is false, so the destructor leaves it open.
InputText::InputText(int fd, std::string name, std::string label, InputLimits limits, std::size_t chunk)
    : InputText(fd, false, std::move(name), std::move(label), limits, chunk) {}

// The chunk is at least 1, because a read of 0 bytes returns 0, which fill() takes for the end of
// the input.
InputText::InputText(int fd, bool owned, std::string name, std::string label, InputLimits limits, std::size_t chunk)
    : name_(std::move(name)), label_(std::move(label)), limits_(limits), fd_(fd), owned_(owned),
      chunk_(std::max<std::size_t>(chunk, 1)) {}

InputText InputText::open(const std::string& path, InputLimits limits) {
    if (path.empty() || path == "-") return InputText(STDIN_FILENO, false, "<stdin>", "standard input", limits, 65536);
    int fd;
    // A signal arriving during the open is no failure of the file, so the call is repeated.
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw FileError(path + ": " + std::strerror(errno));
    struct stat st;
    // A directory opens for reading without an error and would fail only at the first read, so it
    // is refused here. A failing fstat is let pass: the reads will tell.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        // EISDIR is given outright, since the calls up to here succeeded and errno says nothing
        // about the directory.
        throw FileError(path + ": " + std::strerror(EISDIR));
    }
    // The object is built directly in the caller's place, without a copy, so the descriptor has
    // one owner and is closed once.
    return InputText(fd, true, path, path, limits, 65536);
}

InputText::~InputText() {
    if (owned_) ::close(fd_);
}

// Puts the next piece of input between pos_ and end_ and returns true if it has at least one byte,
// false at the end. It loops because a piece can be empty after the mark is skipped: a file of
// just the three mark bytes gives an empty first piece, then a read of 0 bytes, then false.
bool InputText::fill() {
    while (!finished_) {
        std::size_t got = 0;
        if (fd_ < 0) {
            // The text in memory is one piece.
            pos_ = text_.data();
            got = text_.size();
            finished_ = true;
        } else {
            // The first piece holds a byte-order mark whole, if there is one.
            buffer_.resize(std::max<std::size_t>(chunk_, 3));
            // The first piece asks for three bytes even if the source hands them out one at a
            // time, as a pipe may, since a mark cut in two would not be recognised. Later pieces
            // are passed on as soon as anything has come.
            const std::size_t want = started_ ? 1 : 3;
            while (got < want) {
                // One read asks for no more than chunk_ bytes, nor for more than the buffer has
                // left. With a chunk of 1 the first piece takes three reads into a buffer of 3.
                const ssize_t n = ::read(fd_, buffer_.data() + got, std::min(chunk_, buffer_.size() - got));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) throw FileError(label_ + ": " + std::strerror(errno));
                if (n == 0) {
                    // Bytes gathered before the end still make a piece; finished_ stops the next
                    // call from reading again.
                    finished_ = true;
                    break;
                }
                got += static_cast<std::size_t>(n);
            }
            pos_ = buffer_.data();
        }
        end_ = pos_ + got;
        total_ += got;
        // The total includes the byte-order mark and is checked before the piece is handed on. An
        // input of exactly the limit passes.
        if (total_ > limits_.total) throw FileError(label_ + ": larger than " + size_text(limits_.total));
        if (!started_) {
            started_ = true;
            // The view is cut to what was read, so an input shorter than three bytes does not
            // match. The mark is skipped at the very start only; later the same bytes are data.
            if (std::string_view(pos_, got).substr(0, 3) == "\xEF\xBB\xBF") pos_ += 3;
        }
        if (pos_ != end_) return true;
    }
    return false;
}

// The byte at hand picks the message: zero means binary data, and anything else means that the
// line has reached its limit.
void InputText::refuse(unsigned char c) const {
    if (c == 0) throw InputError(name_, lines_, "a NUL byte (binary data, or text in UTF-16: save it as UTF-8)");
    throw InputError(name_, lines_, "a line longer than " + size_text(limits_.line));
}

// False means the end of the input, not an empty line, which returns true with `line` empty. A
// last line without a line end is still returned: "a\nb" gives "a", "b", then false.
bool InputText::next_line(std::string& line) {
    line.clear();
    int c = get();
    if (c < 0) return false;
    for (; c >= 0 && c != '\n'; c = get()) line += static_cast<char>(c);
    return true;
}

namespace {

bool blank(int c) { return c == ' ' || c == '\t'; }

// Splits one record into its fields, one after the other in `text`, each
// ending at its entry of `ends`: its first byte `c` read already, the rest
// coming from `next` (bytes, '\n' for a line end, -1 at the end).  `fail`
// is called with the reason of a quote out of place, and throws.
template <class Next, class Fail>
void split_record(int c, Next&& next, char separator, bool span_lines, std::size_t most, const std::string& file,
                  int line, std::string& text, std::vector<std::uint32_t>& ends, bool& blank_record, Fail&& fail) {
    // quote_seen is the state after a quote within a quoted field, which either closes the field
    // or is the first of a doubled pair; closed allows only blanks up to the separator. For
    // example, "a""b" , c becomes the text a"bc with ends 3 and 4.
    enum State { start, plain, quoted, quote_seen, closed } state = start;
    text.clear();
    ends.clear();
    bool any_quote = false;
    std::size_t keep = 0;  // the end of a plain field without its blanks
    // Counts the bytes read, with quotes, separators and dropped blanks, so that a record of
    // nothing but blanks is bounded too.
    std::size_t bytes = 0;
    // Also serves an empty field, which repeats the end before it: a,,b gives the text ab with
    // ends 1, 1 and 2. Only a plain field is cut back to `keep`; blanks inside quotes belong to
    // the value.
    auto end_field = [&] {
        if (state == plain) text.resize(keep);
        ends.push_back(static_cast<std::uint32_t>(text.size()));
        state = start;
    };
    for (;; c = next()) {
        // A line end inside quotes does not end the record here but goes on to the quoted case,
        // which decides by span_lines.
        if (c < 0 || (c == '\n' && state != quoted)) {
            if (state == quoted) fail("unterminated quoted field", c);
            end_field();
            // Only a record of one unquoted empty field is blank. A line holding just "" has an
            // empty value and counts as a record, and so does a lone separator, with its two empty
            // fields.
            blank_record = !any_quote && ends.size() == 1 && text.empty();
            return;
        }
        // Without this bound a quote left open would gather the rest of the input into one field.
        // The line end that closes a record returns above and is not counted.
        if (++bytes > most)
            throw InputError(file, line, "a record longer than " + size_text(most) + " (a quote left open?)");
        switch (state) {
            case start:
                if (blank(c)) break;
                if (c == '"') {
                    state = quoted;
                    any_quote = true;
                } else if (c == separator) {
                    end_field();
                } else {
                    state = plain;
                    text += static_cast<char>(c);
                    keep = text.size();
                }
                break;
            case plain:
                if (c == separator) {
                    end_field();
                } else if (c == '"') {
                    fail("a quote inside an unquoted field", c);
                } else {
                    text += static_cast<char>(c);
                    // Blanks are stored as they come, but `keep` moves only at other bytes, so
                    // inner blanks stay and trailing ones go: "New York  " is cut back to 8 bytes.
                    if (!blank(c)) keep = text.size();
                }
                break;
            case quoted:
                if (c == '"') {
                    state = quote_seen;
                } else {
                    // The line end itself is passed to `fail`, which tells CsvReader that the line
                    // is already used up; otherwise it would skip the next record as well.
                    if (c == '\n' && !span_lines) fail("unterminated quoted field", c);
                    text += static_cast<char>(c);
                }
                break;
            case quote_seen:
                if (c == '"') {
                    text += '"';
                    state = quoted;
                } else if (c == separator) {
                    end_field();
                } else if (blank(c)) {
                    state = closed;
                } else {
                    fail("text after a closing quote", c);
                }
                break;
            case closed:
                if (c == separator) {
                    end_field();
                } else if (!blank(c)) {
                    fail("text after a closing quote", c);
                }
                break;
        }
    }
}

}  // namespace

// The two flags choose how next() finds the separator: from_header_ holds until the first record
// that is not blank, each_record_ for the whole input.
CsvReader::CsvReader(InputText& in, Separator separator)
    : in_(in), from_header_(separator == Separator::from_header), each_record_(separator == Separator::each_record) {}

// Fills `r` with the next record that is not blank, false at the end of the input. Blank lines are
// passed over, though they still count in the line numbers.
bool CsvReader::next(CsvRecord& r) {
    const std::size_t most = in_.limits().line;
    for (;;) {
        int c = in_.get();
        if (c < 0) return false;
        // Taken at the record's first byte and kept, so that an error in a record whose quotes
        // span lines names the line where it begins.
        r.line_ = in_.lines();
        // A quote out of place ends the reading; where quotes do not span
        // lines, the rest of the line is passed first, so that reading may
        // go on at the next.
        auto fail = [&](const char* reason, int at) {
            if (!span_lines_)
                while (at >= 0 && at != '\n') at = in_.get();
            throw CsvSyntaxError(in_.name(), r.line_, reason);
        };
        // Once the separator is known, bytes go straight from the input into the fields, without
        // gathering the record first.
        if (!from_header_ && !each_record_) {
            split_record(c, [&] { return in_.get(); }, separator_, span_lines_, most, in_.name(), r.line_, r.text_, r.ends_,
                         r.blank_, fail);
        } else {
            // The header's separator is known once its record is whole: its
            // text is gathered first (a quote toggles between in and out),
            // then split.
            std::string raw;
            std::size_t commas = 0, semicolons = 0;
            bool in_quotes = false;
            for (; c >= 0 && (c != '\n' || (in_quotes && span_lines_)); c = in_.get()) {
                if (raw.size() == most)
                    throw InputError(in_.name(), r.line_,
                                     "a record longer than " + size_text(most) + " (a quote left open?)");
                raw += static_cast<char>(c);
                // A doubled quote toggles twice and so changes nothing in the end. Separators
                // inside quotes are not counted: "a;b",c has one comma and no semicolon.
                if (c == '"') in_quotes = !in_quotes;
                if (!in_quotes) commas += c == ',', semicolons += c == ';';
            }
            // With a separator for each record, one semicolon outside quotes is enough, so 1,5;2
            // gives the fields 1,5 and 2, its comma being part of a number. For a header the more
            // frequent one wins and a tie goes to the comma.
            const char separator = (each_record_ ? semicolons > 0 : semicolons > commas) ? ';' : ',';
            std::size_t at = 1;
            // Starts at 1 because split_record is given the first byte separately. The cast keeps
            // bytes from 0x80 up positive; as negative values they would read as the end.
            auto next_raw = [&]() -> int { return at < raw.size() ? static_cast<unsigned char>(raw[at++]) : -1; };
            // Nothing needs passing over here, unlike in `fail` above: the record has been taken
            // from the input whole.
            auto fail_raw = [&](const char* reason, int) { throw CsvSyntaxError(in_.name(), r.line_, reason); };
            const int first = raw.empty() ? '\n' : static_cast<unsigned char>(raw[0]);
            split_record(first, next_raw, separator, span_lines_, most, in_.name(), r.line_, r.text_, r.ends_, r.blank_,
                         fail_raw);
            // A blank line ahead of the header says nothing about the separator, so from_header_
            // stays set for the next record.
            if (r.blank_) continue;
            separator_ = separator;
            from_header_ = false;  // each_record_ stays until kept
            return true;
        }
        if (!r.blank_) return true;
    }
}

// Splits the first line of `text`; what follows an unquoted line end is ignored. The result has at
// least one field: an empty text gives one empty string.
std::vector<std::string> split_csv_line(std::string_view text, char separator) {
    // A carriage return ends a line here as it does in a file.
    auto byte = [&](std::size_t i) -> int {
        if (i >= text.size()) return -1;
        return text[i] == '\r' ? '\n' : static_cast<unsigned char>(text[i]);
    };
    std::size_t at = 1;
    std::string joined;
    std::vector<std::uint32_t> ends;
    bool blank_record = false;
    auto fail = [](const char* reason, int) -> void { throw std::invalid_argument(reason); };
    const int first = text.empty() ? '\n' : byte(0);
    split_record(first, [&] { return byte(at++); }, separator, true, text.size() + 1, "", 1, joined, ends,
                 blank_record, fail);
    std::vector<std::string> fields;
    std::size_t begin = 0;
    for (std::uint32_t end : ends) {
        fields.emplace_back(joined.substr(begin, end - begin));
        begin = end;
    }
    return fields;
}

// Only a record wider than the header is refused; a shorter one passes, so whoever reads its
// fields must allow for those missing at its end.
void Header::check_width(const CsvRecord& record, const std::string& file) const {
    if (record.size() > fields)
        throw InputError(file, record.line(),
                         std::to_string(record.size()) + " fields where the header has " + std::to_string(fields));
}

std::string lowercase(std::string_view s) {
    std::string out(s);
    // Changes ASCII letters alone, whatever the locale, and so leaves the bytes of UTF-8
    // characters as they are.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

namespace {

// A key's letters and digits alone, in lower case: "Tx-Tx" and "tx_tx" alike.
std::string bare(std::string_view key) {
    std::string out;
    for (char c : lowercase(key))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    return out;
}

// Edits (a letter added, dropped, changed, or two swapped) from a to b.
std::size_t edits(const std::string& a, const std::string& b) {
    // d[i][j] is the least number of edits that turn the first i letters of `a` into the first j
    // of `b`; the first row and column are plain additions and removals.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // Two neighbours swapped count as one edit: "lta" and "lat" are 1 apart, where
            // changing both letters would make it 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::string_view resembled_key(std::string_view key, std::span<const HeaderColumn> columns, std::size_t most) {
    const std::string given = bare(key);
    // A key without letters or digits resembles nothing, though it would be within an edit or two
    // of a very short key. The length limit bounds the table that edits() builds.
    if (given.empty() || given.size() > 64) return {};
    std::string_view best;
    std::size_t least = 0;
    for (const HeaderColumn& c : columns) {
        const std::string known = bare(c.key);
        // Short keys allow one slip, longer ones `most`.
        const std::size_t allowed = known.size() <= 4 ? 1 : most;
        const std::size_t e = edits(given, known);
        // Of columns equally close the first one stays, as a later one must be strictly nearer.
        // `least` means nothing until `best` is set.
        if (e <= allowed && (best.empty() || e < least)) {
            best = c.key;
            least = e;
        }
    }
    return best;
}

// Case is ignored, so MHz, mhz and mHz all give 1e6. The empty result also serves callers as the
// test of whether a word is a frequency unit at all.
std::optional<double> frequency_unit(std::string_view unit) {
    const std::string u = lowercase(trim(unit));
    if (u == "hz") return 1.0;
    if (u == "khz") return 1e3;
    if (u == "mhz") return 1e6;
    if (u == "ghz") return 1e9;
    return std::nullopt;
}

// Takes a bracketed unit off the end of `key` and returns it: "Frequency (mhz)" leaves "Frequency"
// and returns "MHz". Frequency units come out in one spelling, others as written. Where no unit is
// found, the key is left untouched.
std::string unit_of_key(std::string& key) {
    const std::string_view k = trim(key);
    if (k.size() < 3) return {};
    const char close = k.back();
    const char open = close == ')' ? '(' : close == ']' ? '[' : '\0';
    const std::size_t at = open ? k.rfind(open) : std::string_view::npos;
    if (at == std::string_view::npos || at == 0) return {};
    // The length leaves out both brackets: in "f [Hz]" the bracket is at 2 of 6 bytes, so 2 bytes
    // remain. Both parts are copied to strings because `k` looks into `key`, which is overwritten
    // below.
    std::string unit(trim(k.substr(at + 1, k.size() - at - 2)));
    const std::string rest(trim(k.substr(0, at)));
    if (unit.empty() || rest.empty()) return {};
    key = rest;
    if (const auto f = frequency_unit(unit)) unit = *f == 1 ? "Hz" : *f == 1e3 ? "kHz" : *f == 1e6 ? "MHz" : "GHz";
    return unit;
}

namespace {

// Whether `unit` is one of the '/'-separated words of `units`, in any case.
bool unit_among(std::string_view unit, std::string_view units) {
    const std::string u = lowercase(trim(unit));
    // `end` is held at the size when no '/' follows, so the last word is compared too: for "deg/m"
    // the words are 0 to 3 and 4 to 5, and then pos is 6 and the loop ends.
    for (std::size_t pos = 0; pos <= units.size();) {
        const std::size_t end = std::min(units.find('/', pos), units.size());
        if (lowercase(units.substr(pos, end - pos)) == u) return true;
        pos = end + 1;
    }
    return false;
}

// Whether `word` names a unit that column c may be given in.
bool unit_of_column(std::string_view word, const HeaderColumn& c) {
    return (c.unit && frequency_unit(word)) || (!c.figure_unit.empty() && unit_among(word, c.figure_unit));
}

// The known column that `written` (its bracketed unit taken off already)
// looks like: its bare letters and digits those of a key, or those before
// a last word after a blank, '_' or '-' that names a unit of that column,
// which `unit` then takes.
const HeaderColumn* looks_like(const std::string& written, std::span<const HeaderColumn> columns, std::string& unit) {
    const std::string whole = bare(written);
    // The whole name is tried before a last word is split off, so a key that itself ends in a
    // unit's name is found as it stands, with `unit` left alone.
    for (const HeaderColumn& c : columns)
        if (bare(c.key) == whole) return &c;
    const std::size_t cut = written.find_last_of(" _-");
    if (cut == std::string::npos || cut == 0) return nullptr;
    const std::string word(trim(std::string_view(written).substr(cut + 1)));
    const std::string head = bare(written.substr(0, cut));
    // For a column freq that takes a frequency unit, "freq_mhz" splits into freq and mhz and gives
    // the unit "MHz". A last word that is no unit of that column makes no match.
    for (const HeaderColumn& c : columns)
        if (bare(c.key) == head && unit_of_column(word, c)) {
            unit = word;
            if (const auto f = frequency_unit(word); f && c.unit)
                unit = *f == 1 ? "Hz" : *f == 1e3 ? "kHz" : *f == 1e6 ? "MHz" : "GHz";
            return &c;
        }
    return nullptr;
}

}  // namespace

// Maps the header's fields to the known columns: at[k] is the field holding columns[k], or -1, and
// unit[k] its frequency unit, or empty. Each field loses its unit, is matched to a column, has the
// unit checked and is then stored; `others` decides what happens to a field that matches none.
Header read_header(CsvReader& in, std::span<const HeaderColumn> columns, std::string_view shape,
                   std::string (*key_of)(std::string_view), OtherColumns others) {
    CsvRecord r;
    if (!in.next(r))
        throw InputError(in.file(), std::max(in.lines(), 1), "no header line (" + std::string(shape) + ")");
    Header h;
    h.fields = r.size();
    h.at.assign(columns.size(), -1);
    h.unit.assign(columns.size(), "");
    for (std::size_t i = 0; i < r.size(); ++i) {
        std::string written(r[i]);
        std::string unit = unit_of_key(written);
        std::string key = key_of(written);
        auto known = std::find_if(columns.begin(), columns.end(), [&](const HeaderColumn& c) { return key == c.key; });
        if (known == columns.end() && others == OtherColumns::like_known) {
            std::string after;
            // A unit may stand in brackets or as the last word, but not both: "freq_mhz (kHz)" is
            // not matched here and goes on as an unknown column.
            if (const HeaderColumn* like = looks_like(written, columns, after); like && (after.empty() || unit.empty())) {
                known = columns.begin() + (like - columns.data());
                key = std::string(like->key);
                if (!after.empty()) unit = after;
            }
        }
        // Handles a unit that is not a frequency. One that the column allows is cleared, so that
        // the checks below see a column without a unit; the message for any other names the first
        // of the allowed words.
        if (known != columns.end() && !unit.empty() && !known->figure_unit.empty() && !frequency_unit(unit)) {
            if (!unit_among(unit, known->figure_unit))
                throw InputError(in.file(), r.line(),
                                 "column " + quoted(r[i]) + ": " + quoted(key) + " is in " +
                                     std::string(known->figure_unit.substr(0, known->figure_unit.find('/'))) +
                                     ", not " + quoted(unit));
            unit.clear();  // its one unit
        }
        if (known != columns.end() && !unit.empty() && !known->unit) {
            if (others == OtherColumns::notes) continue;  // a note, as any column not known
            throw InputError(in.file(), r.line(), "column " + quoted(r[i]) + ": " + quoted(key) + " takes no unit");
        }
        if (known == columns.end()) {
            // A column called notes is accepted under every policy; with OtherColumns::notes so is
            // any other unknown one.
            if (others == OtherColumns::notes || key == "notes") continue;
            if (others == OtherColumns::like_known) {
                // A slip from a longer key only: short keys (x, if, lat)
                // are a slip from too many other words.
                std::vector<HeaderColumn> longer;
                for (const HeaderColumn& c : columns)
                    if (bare(c.key).size() >= 4) longer.push_back(c);
                if (const std::string_view like = resembled_key(key, longer, 2); !like.empty())
                    throw InputError(in.file(), r.line(), "unknown column " + quoted(r[i]) + " (" + std::string(like) + "?)");
                continue;
            }
            // The stricter policy looks for slips of up to two edits, refused_if_close for one, so
            // that fewer of the user's own columns are mistaken for a misspelt key.
            const std::size_t most = others == OtherColumns::refused ? 2 : 1;
            if (const std::string_view like = resembled_key(key, columns, most); !like.empty())
                throw InputError(in.file(), r.line(), "unknown column " + quoted(r[i]) + " (" + std::string(like) + "?)");
            if (others == OtherColumns::refused_if_close) continue;
            std::string list;
            for (const HeaderColumn& c : columns) list += (list.empty() ? "" : ", ") + std::string(c.key);
            throw InputError(in.file(), r.line(),
                             "unknown column " + quoted(r[i]) + " (the columns are " + list + "; notes for your own)");
        }
        if (!unit.empty() && !frequency_unit(unit))
            throw InputError(in.file(), r.line(),
                             "column " + quoted(r[i]) + ": unknown unit " + quoted(unit) + " (Hz, kHz, MHz or GHz)");
        const std::size_t k = static_cast<std::size_t>(known - columns.begin());
        // Two differently written fields can lead to the same column, so the check is on the
        // column's place, not on the text.
        if (h.at[k] >= 0) throw InputError(in.file(), r.line(), "column " + quoted(key) + " appears twice");
        h.at[k] = static_cast<int>(i);
        h.unit[k] = unit;
    }
    // Needed columns are looked for after all fields are read, as they may stand in any order; a
    // misspelt one has by then had the chance to be reported with the key it resembles.
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (columns[k].needed && h.at[k] < 0)
            throw InputError(in.file(), r.line(), "the header has no column " + quoted(columns[k].key));
    return h;
}

// Returns a view into the caller's text, not a copy, so it must not outlive that text. A carriage
// return is removed like a blank, a line feed is not.
std::string_view trim(std::string_view s) {
    auto blank_or_cr = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank_or_cr(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank_or_cr(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace rf
