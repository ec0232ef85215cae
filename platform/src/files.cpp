// Directory search and deletion with Win32 semantics over POSIX calls.
#include "windows.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "errno_codes.h"

namespace {

struct FoundEntry {
    std::string name;
    bool directory;
    unsigned long long size;
};

// One open search: the matching entries, taken in one pass at its start.
struct Search {
    std::vector<FoundEntry> entries;
    // next is the index of the entry that FindNextFileA hands out next.
    std::size_t next = 0;
    DWORD endError = ERROR_NO_MORE_FILES; // what ends the listing: its end, or a failed read
};

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Wildcard match of a whole name: `*` any run of characters, `?` any one
// character, other characters equal without regard to (ASCII) case.
bool MatchesPattern(const char *pattern, const char *name) {
    const char *star = nullptr;
    const char *resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && FoldCase(*pattern) == FoldCase(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

bool HasWildcard(const std::string &s) { return s.find_first_of("*?") != std::string::npos; }

bool LessIgnoringCase(const FoundEntry &a, const FoundEntry &b) {
    // Names are ordered by their case-folded bytes, so "a.txt" comes before "B.txt".
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
        return (unsigned char)FoldCase(x) < (unsigned char)FoldCase(y);
    });
}

bool Describe(const std::string &path, const std::string &name, FoundEntry &entry) {
    struct stat st;
    // stat follows a symbolic link, and a dangling one is still described through lstat; on
    // failure errno says why.
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return false;
    entry = {name, S_ISDIR(st.st_mode), (unsigned long long)st.st_size};
    return true;
}

void Fill(const FoundEntry &entry, WIN32_FIND_DATAA *data) {
    // Zeroing first leaves cFileName NUL-ended even when the name is cut at MAX_PATH - 1 bytes,
    // and leaves every other field 0.
    std::memset(data, 0, sizeof *data);
    data->dwFileAttributes = entry.directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    // A 5 GiB file, 0x140000000 bytes, gives high 1 and low 0x40000000.
    data->nFileSizeHigh = DWORD(entry.size >> 32);
    data->nFileSizeLow = DWORD(entry.size & 0xffffffffu);
    std::size_t n = std::min(entry.name.size(), std::size_t(MAX_PATH - 1));
    std::memcpy(data->cFileName, entry.name.data(), n);
}

// Reads the directory's matching entries into `search`; false with the
// last error set when the directory cannot be opened.
bool ReadMatches(const std::string &directory, const std::string &last, Search &search) {
    DIR *dir = opendir(directory.c_str());
    if (dir == nullptr) {
        SetLastError(ErrorFromErrno(errno, true));
        return false;
    }
    for (;;) {
        // Clearing errno lets a null from readdir tell the end of the directory apart from a
        // failed read.
        errno = 0;
        struct dirent *d = readdir(dir);
        if (d == nullptr) {
            // A read that fails ends the listing there, as FindNextFileA tells.
            if (errno != 0) search.endError = ErrorFromErrno(errno, true);
            break;
        }
        // "." and ".." are listed too whenever the pattern matches them, as "*" does.
        if (!MatchesPattern(last.c_str(), d->d_name)) continue;
        FoundEntry entry;
        // An entry that cannot be described, such as one removed since the listing, is skipped.
        if (Describe(directory + "/" + d->d_name, d->d_name, entry)) search.entries.push_back(entry);
    }
    closedir(dir);
    std::sort(search.entries.begin(), search.entries.end(), LessIgnoringCase);
    return true;
}

} // namespace

HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
    if (fileName == nullptr || findData == nullptr) return INVALID_HANDLE_VALUE;
    std::string pattern(fileName);
    std::size_t slash = pattern.rfind('/');
    std::string directory = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash + 1);
    std::string last = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    // A trailing slash leaves no pattern to match.
    if (last.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    auto search = std::make_unique<Search>();
    // Without a wildcard the path is described directly, so a missing file gives
    // ERROR_FILE_NOT_FOUND and no directory is read.
    if (!HasWildcard(last)) {
        FoundEntry entry;
        if (!Describe(pattern, last, entry)) {
            SetLastError(ErrorFromErrno(errno, false));
            return INVALID_HANDLE_VALUE;
        }
        search->entries.push_back(entry);
    } else if (!ReadMatches(directory, last, *search)) {
        return INVALID_HANDLE_VALUE;
    }
    if (search->entries.empty()) {
        // No match; a listing cut short says why.
        SetLastError(search->endError == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : search->endError);
        return INVALID_HANDLE_VALUE;
    }
    Fill(search->entries[0], findData);
    search->next = 1;
    // The handle is the Search itself; the caller owns it until FindClose deletes it.
    return search.release();
}

BOOL FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData) {
    if (findFile == nullptr || findFile == INVALID_HANDLE_VALUE || findData == nullptr) return FALSE;
    auto *search = static_cast<Search *>(findFile);
    if (search->next >= search->entries.size()) {
        // Past the last entry the error is ERROR_NO_MORE_FILES, or else the error of the read that
        // failed.
        SetLastError(search->endError);
        return FALSE;
    }
    Fill(search->entries[search->next++], findData);
    return TRUE;
}

BOOL FindClose(HANDLE findFile) {
    if (findFile == nullptr || findFile == INVALID_HANDLE_VALUE) return FALSE;
    delete static_cast<Search *>(findFile);
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR fileName) {
    FoundEntry entry;
    // The only attributes given are directory or normal; a path on which both stat and lstat fail
    // gives INVALID_FILE_ATTRIBUTES.
    if (fileName == nullptr || !Describe(fileName, "", entry)) return INVALID_FILE_ATTRIBUTES;
    return entry.directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL DeleteFileA(LPCSTR fileName) {
    if (fileName == nullptr) return FALSE;
    // unlink refuses directories, as DeleteFileA does.
    return unlink(fileName) == 0 ? TRUE : FALSE;
}
