// A picture's file, opened early and written late; see svg_file.h.
#include "rf/svg_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rf::svg {

// Keeps one descriptor open from construction until write(), which empties the file, streams the
// picture through it and closes it. Opening does not truncate, so an existing file keeps its
// content if write() is never called.
PictureFile::PictureFile(std::string path) : path_(std::move(path)) {
    struct stat st;
    // Asked before open(), since O_CREAT would make the file and hide whether it was there.
    const bool existed = ::stat(path_.c_str(), &st) == 0;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) throw WriteError(path_ + ": " + std::strerror(errno));
    created_ = !existed;
    // Only a regular file is ever truncated or unlinked; a pipe or device stays.
    plain_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

PictureFile::~PictureFile() {
    if (fd_ >= 0) ::close(fd_);
    if (created_ && !written_ && plain_) ::unlink(path_.c_str());
}

// Device and inode are compared, so links and other spellings of the path match; false once
// write() has given up the descriptor.
bool PictureFile::same_file_as(const std::string& other) const {
    struct stat a, b;
    return fd_ >= 0 && ::fstat(fd_, &a) == 0 && ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

void PictureFile::write(const Picture& pic) {
    if (fd_ < 0) throw WriteError(path_ + ": written already");
    auto fail = [&](int err) {
        ::close(fd_);
        fd_ = -1;
        if (plain_) ::unlink(path_.c_str());
        throw WriteError(path_ + ": " + std::strerror(err));
    };
    if (plain_ && ::ftruncate(fd_, 0) != 0) fail(errno);
    int err = 0;
    try {
        pic.write([&](std::string_view piece) {
            const char* p = piece.data();
            std::size_t left = piece.size();
            while (left > 0) {
                const ssize_t n = ::write(fd_, p, left);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    // A return of 0 sets no errno, so EIO stands in.
                    err = n < 0 ? errno : EIO;
                    throw WriteError(std::strerror(err));
                }
                p += n;
                left -= static_cast<std::size_t>(n);
            }
        });
    } catch (const WriteError&) {
        fail(err);
    }
    // Cleared before close(), so that the destructor cannot close the descriptor again.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        err = errno;
        if (plain_) ::unlink(path_.c_str());
        throw WriteError(path_ + ": " + std::strerror(err));
    }
    written_ = true;
}

}  // namespace rf::svg
