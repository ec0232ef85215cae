/*
 * g_directory set for a test and emptied again at the end of its scope,
 * also when an assertion ends the test early.
 */
#ifndef TARNO_TESTING_DIRECTORY_GUARD_H
#define TARNO_TESTING_DIRECTORY_GUARD_H

#include <algorithm>
#include <cstring>
#include <string>

#include "tester.h"

class DirectoryGuard {
public:
    explicit DirectoryGuard(const std::string &directory) {
        std::memset(g_directory, 0, sizeof g_directory);
        std::memcpy(g_directory, directory.data(), std::min(directory.size(), sizeof g_directory - 1));
    }
    ~DirectoryGuard() { std::memset(g_directory, 0, sizeof g_directory); }
    DirectoryGuard(const DirectoryGuard &) = delete;
    DirectoryGuard &operator=(const DirectoryGuard &) = delete;
};

#endif
