// Child processes over CreateProcessA, with files for both outputs.
#include "child_process.h"

#include <windows.h>

#include <fstream>
#include <sstream>

namespace {

// One argument quoted the way the C runtime splits a command line.
std::string Quote(const std::string &argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') quoted.append(backslashes * 2 + 1, '\\');
        else quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

// The build hands over host paths; under Wine the host's root is drive Z:.
std::string NativePath(std::string path) {
    // For example, /tmp/x becomes Z:\tmp\x; relative paths only have their slashes turned.
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char &c : path)
        if (c == '/') c = '\\';
    return path;
}

// The handle is inheritable so the child can write to it. CREATE_ALWAYS truncates any stale file,
// and the share flags allow reading and deletion while it is open.
HANDLE CreateCaptureFile(const std::string &path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

// The inner scope closes the stream before DeleteFileA. A file that cannot be opened yields an
// empty string.
std::string ReadAndRemove(const std::string &path) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        bytes = all.str();
    }
    DeleteFileA(path.c_str());
    return bytes;
}

// CreateProcessA hands the whole line to the child as its argv, so the executable is quoted as
// argv[0] too.
std::string CommandLine(const std::string &executable, const std::vector<std::string> &arguments) {
    std::string commandLine = Quote(executable);
    for (const std::string &argument : arguments) commandLine += " " + Quote(argument);
    return commandLine;
}

} // namespace

// Both of the child's outputs go to the test's standard error handle, and bInheritHandles is TRUE
// so the child gets them.
BackgroundChild::BackgroundChild(const std::string &program, const std::vector<std::string> &arguments) {
    const std::string executable = NativePath(program);
    std::string commandLine = CommandLine(executable, arguments);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE input =
        CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcessA takes a writable command-line buffer, hence the non-const string.
    started_ = CreateProcessA(executable.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                              nullptr, &startup, &process) != 0;
    // The child holds its own inherited copy, so the parent's NUL handle can go.
    CloseHandle(input);
    if (started_) {
        CloseHandle(process.hThread);
        id_ = reinterpret_cast<long long>(process.hProcess);
    }
}

// The process handle stays open until here, even after Wait; a child still running is terminated
// with code 1.
BackgroundChild::~BackgroundChild() {
    if (!started_) return;
    HANDLE process = reinterpret_cast<HANDLE>(id_);
    if (!ended_) {
        TerminateProcess(process, 1);
        Wait();
    }
    CloseHandle(process);
}

// The raw exit code is returned, with no 128 + signal mapping, so a terminated child reports 1.
int BackgroundChild::Wait() {
    if (started_ && !ended_) {
        HANDLE process = reinterpret_cast<HANDLE>(id_);
        WaitForSingleObject(process, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        exitStatus_ = int(code);
        ended_ = true;
    }
    return exitStatus_;
}

ChildResult RunChild(const std::string &program, const std::vector<std::string> &arguments) {
    ChildResult result;
    char folder[MAX_PATH];
    // GetTempPathA ends the folder with a backslash, so the stem is simply appended.
    if (GetTempPathA(MAX_PATH, folder) == 0) return result;
    // The process id and the counter keep capture file names apart across calls and across
    // concurrent test processes.
    static int counter = 0;
    const std::string stem =
        std::string(folder) + "tarno-child-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
    const std::string outPath = stem + ".out", errPath = stem + ".err";

    const std::string executable = NativePath(program);
    std::string commandLine = CommandLine(executable, arguments);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE input =
        CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE output = CreateCaptureFile(outPath);
    HANDLE error = CreateCaptureFile(errPath);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    // Under Wine on a loaded machine a process start now and then fails
    // outright (seen once in several hundred); a second try starts it.
    BOOL created = FALSE;
    // Up to three attempts, 200 ms apart.
    for (int attempt = 0; attempt < 3 && !created; ++attempt) {
        if (attempt > 0) Sleep(200);
        created = CreateProcessA(executable.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                 nullptr, nullptr, &startup, &process);
    }
    // The parent's copies are closed at once; the child writes through its own inherited ones.
    CloseHandle(input);
    CloseHandle(output);
    CloseHandle(error);
    if (created) {
        result.started = true;
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.exitStatus = int(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // The files are read and deleted even when the start failed, so none are left behind; in that
    // case they are empty.
    result.out = ReadAndRemove(outPath);
    result.err = ReadAndRemove(errPath);
    return result;
}
