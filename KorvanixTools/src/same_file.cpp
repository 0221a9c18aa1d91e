// Whether paths lead to the same file, by device and inode: two spellings of
// a path, a path through "..", a symbolic link and a hard link all lead to
// the file they name, whatever the names say. A FASTQ run asks this of its
// outputs and inputs before it writes anything, so that it never replaces a
// file it reads. (POSIX: stat() and lstat().)
#include <Rcpp.h>

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using FileId = std::pair<dev_t, ino_t>;

// The files at `path`: the one it leads to and, when it is a symbolic link,
// the link itself (renaming onto the path replaces the link, and a run
// should no more replace a link it read through). Nothing when there is no
// file there.
std::vector<FileId> files_at(const std::string& path) {
    std::vector<FileId> ids;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return ids;
    ids.emplace_back(info.st_dev, info.st_ino);
    if (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) == 0)
        ids.emplace_back(info.st_dev, info.st_ino);
    return ids;
}

bool share_a_file(const std::vector<FileId>& a, const std::vector<FileId>& b) {
    for (const FileId& x : a)
        for (const FileId& y : b)
            if (x == y) return true;
    return false;
}

}  // namespace

// For each of `outputs`, the position (from 1) of the first of `inputs` that
// leads to a file it leads to, or 0 (also for an output that does not exist
// yet: it cannot be an input).
// [[Rcpp::export(rng = false)]]
Rcpp::IntegerVector same_file_as(std::vector<std::string> outputs,
                                 std::vector<std::string> inputs) {
    std::vector<std::vector<FileId>> input_files;
    input_files.reserve(inputs.size());
    for (const std::string& path : inputs) input_files.push_back(files_at(path));
    Rcpp::IntegerVector found(outputs.size(), 0);
    for (std::size_t o = 0; o < outputs.size(); ++o) {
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
