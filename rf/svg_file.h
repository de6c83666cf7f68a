// The file of a picture that a command draws while it works: opened when
// the command starts, so that a name that cannot be written stops it
// before any work, and written when the work is done.  A picture that is
// not written whole leaves nothing that could pass for it.
#pragma once

#include <string>

#include "rf/svg.h"

namespace rf::svg {

class PictureFile {
public:
    // Opens (or creates) `path` for writing, leaving what it holds until
    // write(); throws WriteError("path: reason").
    explicit PictureFile(std::string path);
    // A file made here and never written whole is removed.
    ~PictureFile();
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    // Whether the file is the one at `other` (say, the command's input,
    // which the picture must not replace).
    bool same_file_as(const std::string& other) const;

    // The picture replaces what the file held.  A failed write removes
    // what was written (from a plain file) and throws WriteError("path:
    // reason").  Once only.
    void write(const Picture& pic);

    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    bool created_ = false, plain_ = false, written_ = false;
};

}  // namespace rf::svg
