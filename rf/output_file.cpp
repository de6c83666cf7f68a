// Output files written beside and renamed into place; see output_file.h.
#include "rf/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "rf/interrupt.h"

namespace rf {

namespace {

FileId id_of(const struct stat& st) { return FileId{st.st_dev, st.st_ino}; }

std::optional<FileId> id_at(const char* path) {
    struct stat st {};
    if (::stat(path, &st) != 0) return std::nullopt;
    return id_of(st);
}
std::optional<FileId> id_of_fd(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return id_of(st);
}

// The directory part of a path ("." when there is none) and the last name.
std::string dir_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a name leads to: the links of its last part followed (those of
// the directories are followed by the calls themselves), so that a link is
// left a link and the file it points to is replaced.  A link to nothing
// leads to the name it gives.
std::string follow_links(const std::string& path, std::string& error) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno != ENOENT) error = std::strerror(errno);
            return at;
        }
        if (!S_ISLNK(st.st_mode)) return at;
        std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
        if (n < 0 || static_cast<std::size_t>(n) >= to.size()) {
            error = n < 0 ? std::strerror(errno) : "a link that changes as it is read";
            return at;
        }
        to.resize(static_cast<std::size_t>(n));
        at = to.starts_with('/') ? to : dir_of(at) + "/" + to;
    }
    error = std::strerror(ELOOP);
    return at;
}

mode_t creation_mode() {
    // The umask can only be read by setting it; nothing else creates files
    // while the outputs are opened, before the work.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::optional<FileId> input_id(const std::string& path) {
    return path.empty() || path == "-" ? id_of_fd(STDIN_FILENO) : id_at(path.c_str());
}

bool stdout_open() { return ::fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF; }

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    auto fail = [&](const std::string& reason) { throw OutputError(path_ + ": " + reason); };
    if (path_.empty()) fail("an empty name");
    std::string error;
    target_ = follow_links(path_, error);
    if (!error.empty()) fail(error);
    name_ = name_of(target_);
    if (name_.empty() || name_ == "." || name_ == "..") fail(std::strerror(EISDIR));
    struct stat st;
    const std::string dir = dir_of(target_);
    if (::stat(dir.c_str(), &st) != 0) fail(std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) fail(std::strerror(ENOTDIR));
    dir_ = id_of(st);
    mode_t mode = creation_mode();
    if (::stat(target_.c_str(), &st) == 0) {
        existing_ = id_of(st);
        if (S_ISDIR(st.st_mode)) fail(std::strerror(EISDIR));
        if (!S_ISREG(st.st_mode)) {
            // A device or a FIFO: written as it comes, nothing to rename.
            fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0) fail(std::strerror(errno));
            return;
        }
        // A file that could not be opened for writing is not replaced either.
        if (::access(target_.c_str(), W_OK) != 0) fail(std::strerror(errno));
        mode = st.st_mode & 0777;
    }
    // Hidden, and within the longest name a directory takes (255).
    std::string temp = dir + "/." + name_.substr(0, 200) + ".XXXXXX";
    fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0) fail(std::strerror(errno));
    if (::fchmod(fd_, mode) != 0) {
        const int err = errno;
        ::close(fd_);
        ::unlink(temp.c_str());
        fail(std::strerror(err));
    }
    temp_ = std::move(temp);
    slot_ = register_temporary(temp_.c_str());
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
    forget_temporary(slot_);
}

void OutputFile::write(std::string_view text) {
    if (fd_ < 0) throw OutputError(path_ + ": written already");
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw OutputError(path_ + ": " + std::strerror(n < 0 ? errno : EIO));
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void OutputFile::commit() {
    if (fd_ < 0) throw OutputError(path_ + ": written already");
    // On the disk before it replaces the old file, so that a crash cannot
    // leave an empty file in its place.
    if (!temp_.empty() && ::fsync(fd_) != 0) throw OutputError(path_ + ": " + std::strerror(errno));
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw OutputError(path_ + ": " + std::strerror(errno));
    if (temp_.empty()) return;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) throw OutputError(path_ + ": " + std::strerror(errno));
    committed_ = true;
    forget_temporary(slot_);
    slot_ = -1;
}

bool OutputFile::is(const FileId& id) const { return existing_ && *existing_ == id; }

bool OutputFile::same_place(const OutputFile& other) const {
    return (existing_ && other.existing_ && *existing_ == *other.existing_) ||
           (dir_ == other.dir_ && name_ == other.name_);
}

std::string output_clash(const std::vector<NamedOutput>& outputs, const std::vector<NamedInput>& inputs) {
    const std::optional<FileId> null = id_at("/dev/null"), out = id_of_fd(STDOUT_FILENO);
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const OutputFile& f = *outputs[k].file;
        if (null && f.is(*null)) continue;
        const std::string head = outputs[k].option + ": " + f.path() + " is ";
        for (const NamedInput& in : inputs) {
            const std::optional<FileId> id = input_id(in.path);
            if (id && f.is(*id)) return head + in.what;
        }
        if (out && f.is(*out)) return head + "standard output";
        for (std::size_t j = 0; j < k; ++j)
            if (f.same_place(*outputs[j].file)) return head + "the file of " + outputs[j].option;
    }
    return {};
}

}  // namespace rf
