// The one reader of every text input: its bytes, from a descriptor in
// chunks or from memory, its lines (CR, LF or CR LF) numbered for messages,
// and the CSV records on them (quoted fields as RFC 4180 reads them, blanks
// around fields dropped), each bounded so that no input holds more memory
// than about a record's worth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rf {

// A line of an input that cannot be used: what() is "file:line: reason".
struct InputError : std::runtime_error {
    InputError(const std::string& file, int line, const std::string& reason);
    std::string file;
    int line;
    std::string reason;
};

// An input that cannot be read at all: what() is "FILE: reason".
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How much of an input is read before it is refused.
struct InputLimits {
    std::size_t line = std::size_t(1) << 20;         // bytes of a line, or of a record over several
    std::uint64_t total = std::uint64_t(256) << 20;  // bytes of the whole input
};

// The bytes of one input and their lines.  A leading byte-order mark (as
// spreadsheets write one) is dropped; a NUL byte or a line past the limit
// is an InputError of its line, an input past its limit a FileError.
class InputText {
public:
    // Text in memory, `name` in messages.
    InputText(std::string_view text, std::string name, InputLimits limits = {});
    // `fd` (left open) read in pieces of at most `chunk` bytes, as they
    // come: the whole is never held.  `label` names it in a FileError.
    InputText(int fd, std::string name, std::string label, InputLimits limits = {}, std::size_t chunk = 65536);
    // The file at `path`, or standard input for "" and "-" ("<stdin>" in
    // messages, "standard input" in a FileError).  Throws FileError when it
    // cannot be opened or is a directory; a FIFO or a device is read as it
    // comes.
    static InputText open(const std::string& path, InputLimits limits = {});
    ~InputText();
    InputText(const InputText&) = delete;
    InputText& operator=(const InputText&) = delete;

    const std::string& name() const { return name_; }
    const InputLimits& limits() const { return limits_; }

    // The next byte, each line end (CR, LF or CR LF) as one '\n'; -1 after
    // the last.
    int get() {
        for (;;) {
            if (pos_ == end_ && !fill()) return -1;
            const unsigned char c = static_cast<unsigned char>(*pos_++);
            if (after_cr_) {
                after_cr_ = false;
                if (c == '\n') continue;  // the rest of a CR LF
            }
            if (line_ended_) {
                line_ended_ = false;
                ++lines_;
                line_bytes_ = 0;
            }
            if (c == '\n' || c == '\r') {
                after_cr_ = c == '\r';
                line_ended_ = true;
                return '\n';
            }
            if (c == 0 || ++line_bytes_ > limits_.line) refuse(c);
            return c;
        }
    }
    // The lines begun so far: the number of the line that get() read from
    // last (0 before the first).
    int lines() const { return lines_; }
    // The next line without its end; false after the last.
    bool next_line(std::string& line);

private:
    InputText(int fd, bool owned, std::string name, std::string label, InputLimits limits, std::size_t chunk);
    bool fill();
    [[noreturn]] void refuse(unsigned char c) const;

    std::string name_, label_;
    InputLimits limits_;
    int fd_ = -1;
    bool owned_ = false;
    std::size_t chunk_ = 0;
    std::string buffer_;
    std::string_view text_;  // the text in memory, until it is taken
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    std::uint64_t total_ = 0;
    bool started_ = false, finished_ = false;
    bool after_cr_ = false, line_ended_ = true;
    int lines_ = 0;
    std::size_t line_bytes_ = 0;
};

// "1 MiB", "256 MiB" or "300 bytes": a limit as a message gives it.
std::string size_text(std::uint64_t bytes);

// One record: its fields (blanks around an unquoted field dropped, quotes
// taken off a quoted one, "" read as ") and the line where it starts.
class CsvRecord {
public:
    std::size_t size() const { return ends_.size(); }
    // The field at `i`; empty past the last.
    std::string_view operator[](std::size_t i) const {
        if (i >= ends_.size()) return {};
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(begin, ends_[i] - begin);
    }
    int line() const { return line_; }

private:
    friend class CsvReader;
    std::string text_;                  // the fields one after the other
    std::vector<std::uint32_t> ends_;   // where each ends in text_
    int line_ = 0;
    bool blank_ = false;
};

// A quote out of place in a record.  Where quotes do not span lines,
// reading may go on at the next line.
struct CsvSyntaxError : InputError {
    using InputError::InputError;
};

// The records of an input.  A line end inside quotes is part of the field
// (as '\n', whatever the file's line ends) and the record goes on; every
// message names the line where the record starts.
class CsvReader {
public:
    // Commas between the fields, or what the header (the first record)
    // says: semicolons when it has more of them than commas outside quotes,
    // as a spreadsheet writes it where the decimal mark is a comma; or, for
    // an input whose first lines are not its header (a measured trace's
    // preamble), each record's own until keep_separator(): semicolons when
    // it has one outside quotes, since a data line's decimal commas may
    // outnumber them.
    enum class Separator : std::uint8_t { comma, from_header, each_record };
    explicit CsvReader(InputText& in, Separator separator = Separator::comma);

    // The next record that is not blank (blanks alone on its line); false
    // after the last.  Throws CsvSyntaxError for a quote out of place, and
    // the input's errors.
    bool next(CsvRecord& record);
    // Whether a line end inside quotes goes on to the next line (the
    // default) or leaves the quote unterminated at the end of its line, for
    // lines that may not be CSV at all.
    void set_quotes_span_lines(bool span) { span_lines_ = span; }
    // The separator of the last record read stays for the records after it.
    void keep_separator() { each_record_ = false; }
    char separator() const { return separator_; }
    const std::string& file() const { return in_.name(); }
    int lines() const { return in_.lines(); }

private:
    InputText& in_;
    char separator_ = ',';
    bool from_header_ = false;
    bool each_record_ = false;
    bool span_lines_ = true;
};

// The fields of the first record of `text`; throws std::invalid_argument
// for a quote out of place.
std::vector<std::string> split_csv_line(std::string_view text, char separator = ',');

// A column that a reader knows, by its key in the header.
struct HeaderColumn {
    std::string_view key;  // as the reader writes it
    bool needed = false;
    // The header may give the column's unit after its key, "freq (kHz)" or
    // "freq [kHz]".
    bool unit = false;
    // The unit a figure's column is in, which the header may name the same
    // way ("power (dBm)"), with the other words that mean it, separated by
    // '/' ("deg/degrees"); none for a column without one.
    std::string_view figure_unit = {};
};

// Where a header puts the columns that a reader knows.
struct Header {
    std::vector<int> at;      // for each column known, its field (-1: not in the file)
    std::vector<std::string> unit;  // for each, the unit the header gives it ("" for none)
    std::size_t fields = 0;   // in the header
    // Throws InputError for a record of more fields than the header.
    void check_width(const CsvRecord& record, const std::string& file) const;
};

// A header key as the reader compares it: ASCII letters in lower case.
std::string lowercase(std::string_view s);

// What a header's columns that the reader does not know are: the user's
// notes; an error, naming the known column it resembles, if any (a column
// named `notes` is the user's); or an error only when it is a slip of one
// letter from one, the others notes (for a file that other programs read
// too, whose notes may be any words).
// Or, for a file that people type and spreadsheets write (like_known): a
// column that looks like a known one, its key in another case, with blanks
// or punctuation ("IIP_3"), or its unit after a blank or '_' ("power_dbm"),
// is read as that column; one that is a slip from a known key of four
// letters or more is an error naming it; the others are notes.
enum class OtherColumns : std::uint8_t { notes, refused, refused_if_close, like_known };

// The known key that `key` most resembles, a slip of a letter (or, with
// `most` 2, of two in a key of five letters or more), a separator or a case
// away ("bandwith", "txtx", "im_3"); empty for none.
std::string_view resembled_key(std::string_view key, std::span<const HeaderColumn> columns, std::size_t most = 2);

// "kHz" for "freq (kHz)" or "freq [KHZ]", with `key` left as "freq"; "" and
// `key` as it was when it names no unit in brackets at its end.  A bracket
// that names no known unit (Hz, kHz, MHz, GHz) is returned as written.
std::string unit_of_key(std::string& key);

// Reads the header, the first record: where each of `columns` stands
// (keys compared after `key_of`) and the units given to them; the other
// columns as `others` says.  Throws InputError for no header ("no header
// line (`shape`)"), a column given twice or a needed one missing, a unit
// on a column that takes none or one that is not a frequency's.
Header read_header(CsvReader& in, std::span<const HeaderColumn> columns, std::string_view shape,
                   std::string (*key_of)(std::string_view) = lowercase, OtherColumns others = OtherColumns::notes);

// The factor from a frequency unit to Hz ("Hz", "kHz", "MHz" or "GHz" in
// any case); none for another.
std::optional<double> frequency_unit(std::string_view unit);

// `s` without the blanks (spaces, tabs) and carriage returns at its ends.
std::string_view trim(std::string_view s);

}  // namespace rf
