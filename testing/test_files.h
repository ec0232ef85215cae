/*
 * Scratch folders and whole-file reads and writes for the tests of the run,
 * the console and the dialog: the test kit's (kit/), with paths written as
 * the run writes them (the build's separator between a folder and a name).
 */
#ifndef TARNO_TESTING_TEST_FILES_H
#define TARNO_TESTING_TEST_FILES_H

#include <string>

#include "scratch_folder.h"

// The build's separator between a directory and a name, as the run uses it.
inline const std::string kSep = TARNO_DIR_SEPARATOR;

// A fresh empty folder (testkit::ScratchFolder), removed with everything in
// it at the end of scope.
class ScratchDir {
public:
    ScratchDir() : path_(folder_.Path().string()) {}
    // The folder as the run would be given it (native separators).
    const std::string &Path() const { return path_; }
    // Path() + separator + name.
    std::string operator/(const std::string &name) const { return path_ + kSep + name; }

private:
    testkit::ScratchFolder folder_;
    std::string path_;
};

// Makes `path` hold exactly `bytes` (throws when it cannot).
void WriteBytes(const std::string &path, const std::string &bytes);
// Every byte of `path`; empty when it cannot be read (absent, say).
std::string ReadBytes(const std::string &path);
bool Exists(const std::string &path);
void MakeDir(const std::string &path);

// True in the Windows build when it runs under Wine rather than on Windows.
bool RunningUnderWine();

// A path of the build machine (such as one the build wrote into a test) as
// the Windows side sees it under Wine, whose drive Z: is the machine's root:
// "/a/b" becomes "Z:\a\b". Other paths only get backslashes.
std::string WinePath(std::string path);

#endif
