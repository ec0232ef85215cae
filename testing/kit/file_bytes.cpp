// Whole-file reads and writes; see file_bytes.h.
#include "file_bytes.h"

#include <fstream>
#include <stdexcept>

namespace testkit {

void WriteFileBytes(const std::string &path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Each step runs only while the stream is good, and close() flushes, so a failure at any step,
    // including the flush, reaches the throw.
    if (out) out.write(bytes.data(), std::streamsize(bytes.size()));
    if (out) out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::optional<std::string> ReadFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    char chunk[1 << 16];
    // read() turns a failed read (such as of a folder) into badbit.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.append(chunk, size_t(in.gcount()));
    // Reaching the end sets only eofbit and failbit, so badbit means the read itself failed.
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::map<std::string, std::string> FolderFiles(const std::filesystem::path &dir) {
    std::map<std::string, std::string> files;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        files[e.path().filename().string()] =
            e.is_regular_file() ? ReadFileBytes(e.path().string()).value_or("<unreadable>") : "<folder>";
    return files;
}

} // namespace testkit
