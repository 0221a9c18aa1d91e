// The safety of a run's output folder: one run at a time (its lock), no
// output that is one of the run's inputs, and the outputs renamed into place
// together at the end.

#include <Rcpp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>

#include "letters.h"

// The lock of an output directory: one FASTQ run at a time writes into it.
//
// The lock is flock(LOCK_EX) on an open descriptor of `out_dir/.korvanix.lock`,
// held for the whole run. The kernel drops it when the descriptor's last
// copy is closed, so a run that dies, however it dies (SIGKILL included),
// never blocks the next one: a lock file that is there but not locked is
// the trace of a dead run, and its text (pid, host, token, start, written by
// R) tells which. Locks are per open file description, so a second open and
// flock conflict even within one process. The descriptor is close-on-exec:
// a program R starts does not keep the lock; a forked child (a multicore
// worker) shares it until it exits.
//
// A run that ends removes the lock file while it still holds the lock. A
// run that opened the file just before that would lock a file no longer in
// the directory, so the lock counts only when the path still leads to the
// locked file; otherwise it opens the path again. (POSIX: open, flock, fstat.)
namespace {

std::string reason() { return std::strerror(errno); }

// A file as the system knows it, whatever path leads to it: its device and
// inode.
using FileId = std::pair<dev_t, ino_t>;

FileId file_id(const struct stat& info) { return {info.st_dev, info.st_ino}; }

// The whole text of the open file `fd`, from its start.
std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    off_t at = 0;
    for (;;) {
        ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

class DirectoryLock {
public:
    DirectoryLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~DirectoryLock() { release(); }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Removes the lock file (only while the path still leads to the file this
    // lock holds: someone may have replaced it) and drops the lock.
    void release() {
        if (fd_ < 0) return;
        struct stat held, named;
        if (fstat(fd_, &held) == 0 && stat(path_.c_str(), &named) == 0 &&
            file_id(held) == file_id(named))
            unlink(path_.c_str());
        close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    std::string path_;
};

}  // namespace

// Takes the lock at `path` without waiting. Returns list(handle, text):
// when it is taken, the handle owns it (fastq_unlock releases it, and so
// does the handle's finalizer) and `text` is what the file held before
// (a dead run's details, or "" for a new file), replaced by `info`; when
// another run holds it, the handle is NULL and `text` is that run's details.
// [[Rcpp::export(rng = false)]]
Rcpp::List fastq_lock_acquire(std::string path, std::string info) {
    // A few rounds at most: each one means that the run holding the lock
    // finished and removed its file meanwhile.
    for (int round = 0; round < 16; ++round) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) Rcpp::stop(path + ": cannot be opened (" + reason() + ")");
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {
                std::string why = reason();
                close(fd);
                Rcpp::stop(path + ": cannot be locked (" + why + ")");
            }
            std::string holder = read_all(fd);
            close(fd);
            return Rcpp::List::create(Rcpp::_["handle"] = R_NilValue, Rcpp::_["text"] = holder);
        }
        struct stat held, named;
        if (fstat(fd, &held) != 0 || stat(path.c_str(), &named) != 0 ||
            file_id(held) != file_id(named)) {
            close(fd);
            continue;
        }
        Rcpp::XPtr<DirectoryLock> handle(new DirectoryLock(fd, path), true);
        std::string before = read_all(fd);
        if (ftruncate(fd, 0) != 0 ||
            pwrite(fd, info.data(), info.size(), 0) != static_cast<ssize_t>(info.size())) {
            std::string why = reason();
            handle->release();
            Rcpp::stop(path + ": cannot be written (" + why + ")");
        }
        return Rcpp::List::create(Rcpp::_["handle"] = handle, Rcpp::_["text"] = before);
    }
    Rcpp::stop(path + ": cannot be locked (it keeps being replaced)");
}

// Releases a lock of fastq_lock_acquire; again is a no-op.
// [[Rcpp::export(rng = false)]]
void fastq_unlock(SEXP handle) {
    if (TYPEOF(handle) != EXTPTRSXP) return;
    Rcpp::XPtr<DirectoryLock> lock(handle);
    if (lock.get() == nullptr) return;
    lock->release();
}

// Whether paths lead to the same file, by device and inode: two spellings of
// a path, a path through "..", a symbolic link and a hard link all lead to
// the file they name, whatever the names say. A FASTQ run asks this of its
// outputs and inputs before it writes anything, so that it never replaces a
// file it reads. (POSIX: stat() and lstat().)
namespace {

// The files at `path`: the one it leads to and, when it is a symbolic link,
// the link itself (renaming onto the path replaces the link, and a run
// should no more replace a link it read through). Nothing when there is no
// file there.
std::vector<FileId> files_at(const std::string& path) {
    std::vector<FileId> ids;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return ids;
    ids.push_back(file_id(info));
    if (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) == 0)
        ids.push_back(file_id(info));
    return ids;
}

bool share_a_file(const std::vector<FileId>& a, const std::vector<FileId>& b) {
    for (const FileId& x : a)
        for (const FileId& y : b)
            if (x == y) return true;
    return false;
}

// A name with its ASCII letters in one case (the companion's letter rule
// maps a-z onto A-Z), for comparing names case-insensitively.
std::string folded(std::string name) {
    upper_letters(name);
    return name;
}

bool ascii(const std::string& name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The names in one directory, read once, so that the paths of a run with
// thousands of outputs, most of which do not exist yet, need no lookup
// each. Names are kept with their ASCII letters folded: on a file system
// that ignores case, a path may lead to an entry spelled otherwise. A name
// that is not ASCII always needs its lookup, and so does every name of a
// directory that cannot be listed or holds a name that is not ASCII (whose
// folding, on such a file system, is beyond ASCII's).
class Listing {
public:
    explicit Listing(const std::string& dir) {
        DIR* d = opendir(dir.empty() ? "." : dir.c_str());
        if (d == nullptr) return;
        listed_ = true;
        while (const dirent* e = readdir(d)) {
            const std::string name(e->d_name);
            if (!ascii(name)) listed_ = false;
            names_.insert(folded(name));
        }
        closedir(d);
    }
    // Whether `name` may be an entry of the directory.
    bool may_hold(const std::string& name) const {
        return !listed_ || !ascii(name) || names_.count(folded(name)) > 0;
    }

private:
    bool listed_ = false;
    std::unordered_set<std::string> names_;
};

// Splits a path at its last '/': the directory ("" for none) and the name.
std::pair<std::string, std::string> split_path(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {std::string(), path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

// For each of `outputs`, the position (from 1) of the first of `inputs` that
// leads to a file it leads to, or 0 (also for an output that does not exist
// yet: it cannot be an input). Each directory of the outputs is listed once
// and only the names it holds are looked up.
// [[Rcpp::export(rng = false)]]
Rcpp::IntegerVector same_file_as(std::vector<std::string> outputs,
                                 std::vector<std::string> inputs) {
    std::vector<std::vector<FileId>> input_files;
    input_files.reserve(inputs.size());
    for (const std::string& path : inputs) input_files.push_back(files_at(path));
    Rcpp::IntegerVector found(outputs.size(), 0);
    std::unordered_map<std::string, Listing> listings;
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        const std::pair<std::string, std::string> where = split_path(outputs[o]);
        // A path ending in '/' (or "." and "..") names a directory, not an entry.
        if (!where.second.empty() && where.second != "." && where.second != "..") {
            auto listing = listings.find(where.first);
            if (listing == listings.end())
                listing = listings.emplace(where.first, Listing(where.first)).first;
            if (!listing->second.may_hold(where.second)) continue;
        }
        std::vector<FileId> output_files = files_at(outputs[o]);
        if (output_files.empty()) continue;
        for (std::size_t i = 0; i < input_files.size(); ++i) {
            if (share_a_file(output_files, input_files[i])) {
                found[o] = static_cast<int>(i + 1);
                break;
            }
        }
    }
    return found;
}

// Renames every `from` to its `to` (rename(2): each replaces what was at its
// `to` at once). Returns "" when all were renamed; otherwise the first that
// failed and why. The others are renamed all the same, as R's file.rename
// does, so that the caller removes only what is left under `from`.
// [[Rcpp::export(rng = false)]]
std::string fastq_rename_all(std::vector<std::string> from, std::vector<std::string> to) {
    if (from.size() != to.size()) Rcpp::stop("fastq_rename_all: as many names to as from");
    std::string failed;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (std::rename(from[i].c_str(), to[i].c_str()) == 0 || !failed.empty()) continue;
        failed = from[i] + " to " + to[i] + " (" + reason() + ")";
    }
    return failed;
}
