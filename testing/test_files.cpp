// Scratch folders and file bytes for the tests of the run, the console and
// the dialog; see test_files.h.
#include "test_files.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>

#include "file_bytes.h"

namespace fs = std::filesystem;

void WriteBytes(const std::string &path, const std::string &bytes) { testkit::WriteFileBytes(path, bytes); }

// value_or folds a failed read into an empty string, so a missing file reads the same as an empty
// one.
std::string ReadBytes(const std::string &path) { return testkit::ReadFileBytes(path).value_or(""); }

// The error_code overload turns an error into false instead of throwing.
bool Exists(const std::string &path) {
    std::error_code ignored;
    return fs::exists(fs::path(path), ignored);
}

// Creates missing parent folders too. The overload without an error_code throws
// std::filesystem::filesystem_error on failure.
void MakeDir(const std::string &path) { fs::create_directories(path); }

bool RunningUnderWine() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Only Wine's ntdll exports wine_get_version.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

std::string WinePath(std::string path) {
    for (char &c : path)
        if (c == '/') c = '\\';
    if (!path.empty() && path[0] == '\\') path = "Z:" + path;
    return path;
}
