// New files on Linux: open with O_EXCL, pwrite, fsync, renameat2 with
// RENAME_NOREPLACE (or a hard link where the file system lacks it), and an
// fsync of the folder so that the rename itself is on disk.
#include "new_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "paths.h"

namespace salvage {

struct NewFile::Handle {
    int fd = -1;
};

void NewFile::CloseHandle::operator()(Handle *h) const {
    if (h->fd >= 0) ::close(h->fd);
    delete h;
}

namespace new_file_os {

namespace {

thread_local bool t_diskFull = false;

std::string Why() {
    t_diskFull = errno == ENOSPC || errno == EDQUOT;
    return std::strerror(errno);
}

bool SyncFolder(const std::string &folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Where renameat2 cannot refuse to replace, a hard link can: link()
// fails when the name exists.
// On a file system without hard links either, the name is looked at
// first (the one way left there).
bool LinkInPlace(const std::string &from, const std::string &to, std::string &error) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) {
        error = Why();
        return false;
    }
    if (Examine(to).exists) {
        errno = EEXIST;
        error = Why();
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error = Why();
    return false;
}

} // namespace

NewFile::HandlePtr CreateExclusive(const std::string &path, bool &exists, std::string &error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    exists = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        error = Why();
        return nullptr;
    }
    NewFile::HandlePtr handle(new NewFile::Handle);
    handle->fd = fd;
    return handle;
}

bool WriteAt(NewFile::Handle &h, uint64_t offset, const void *data, size_t n, std::string &error) {
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        const ssize_t w = ::pwrite(h.fd, p, n, off_t(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            error = w < 0 ? Why() : "nothing written";
            return false;
        }
        p += w;
        n -= size_t(w);
        offset += uint64_t(w);
    }
    return true;
}

bool Sync(NewFile::Handle &h, std::string &error) {
    if (::fsync(h.fd) == 0) return true;
    error = Why();
    return false;
}

bool RenameNoReplace(const std::string &from, const std::string &to, std::string &error) {
    bool done = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
    if (!done && (errno == EINVAL || errno == ENOSYS)) done = LinkInPlace(from, to, error);
    else if (!done) error = Why();
    if (done) SyncFolder(FolderOf(to));
    return done;
}

void Remove(const std::string &path) { ::unlink(path.c_str()); }

bool LastFailureWasDiskFull() { return t_diskFull; }

} // namespace new_file_os

} // namespace salvage
