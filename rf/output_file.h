// The files a program writes beside its standard output (a picture, a site
// file): opened and checked before the work, written to a hidden
// temporary file in the same directory and renamed into place when whole,
// so that a failed or interrupted run never leaves a half-written file
// where a good one stood.  Also the checks that keep an output from
// replacing an input, standard output or another output.
#pragma once

#include <sys/types.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rf {

// "path: reason".
struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What makes two names one file: its device and inode.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

// The file a program reads, links followed; "-" and "" are standard
// input.  None when it cannot be found (reading it will say why).
std::optional<FileId> input_id(const std::string& path);

// Whether standard output is open: a program must not start without it,
// or the first file it opens takes its descriptor and the output with it.
bool stdout_open();

class OutputFile {
public:
    // Follows links to the file that `path` names and opens a temporary
    // file beside it, with the mode a plain create would give (an existing
    // file's, otherwise 0666 less the umask).  A name that is not a
    // regular file (/dev/null, a FIFO) is opened and written in place.
    // Throws OutputError("path: reason") for a name that cannot be
    // written: a missing directory, a directory, a file not writable.
    explicit OutputFile(std::string path);
    // Removes the temporary file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The name as given.
    const std::string& path() const { return path_; }

    // Throws OutputError("path: reason").
    void write(std::string_view text);
    // Puts what was written in place of the file; throws OutputError, and
    // leaves the file as it was, when that fails.  Once only.
    void commit();

    // Whether committing would replace the file `id`, or write into it.
    bool is(const FileId& id) const;
    // Whether the two name one file, whether it exists yet or not.
    bool same_place(const OutputFile& other) const;

private:
    std::string path_;    // as given, for the messages
    std::string target_;  // links followed: what the rename replaces
    std::string temp_;    // the temporary file; empty when written in place
    int fd_ = -1;
    int slot_ = -1;  // in the table of temporary files (rf/interrupt.h)
    std::optional<FileId> existing_;  // the file that stands there now
    FileId dir_;                      // where it goes, and its name there
    std::string name_;
    bool committed_ = false;
};

// An output file and the option that names it, and the same of an input,
// for the check below.
struct NamedOutput {
    const OutputFile* file;
    std::string option;  // "--svg"
};
struct NamedInput {
    std::string path;  // as given; "-" or "" for standard input
    std::string what;  // "the site file itself", "the file of --groups"
};

// The first output that would replace an input, standard output or an
// output named before it, as "--svg: x.csv is the file of --groups"; empty
// when there is none.  The null device clashes with nothing.
std::string output_clash(const std::vector<NamedOutput>& outputs, const std::vector<NamedInput>& inputs);

}  // namespace rf
