// The Linux stand-ins behave as the tester relies on Win32 to behave.
#include <gtest/gtest.h>

#include <process.h>
#include <win32_window.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "file_bytes.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// An empty file at `path`.
void Touch(const std::string &path) { testkit::WriteFileBytes(path, ""); }

// An unreadable or missing file reads as empty content.
std::string Slurp(const std::string &path) { return testkit::ReadFileBytes(path).value_or(""); }

// Gathers names in the order FindFirstFileA and FindNextFileA give them; a failed first search
// gives none, and a started search must close successfully.
Names Find(const std::string &pattern) {
    Names names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.emplace_back(data.cFileName);
    while (FindNextFileA(h, &data));
    EXPECT_TRUE(FindClose(h));
    return names;
}

// "*.db" takes ".db" and the folder "folder.db" but not "db", "x.dbx" or "y.db.bak". The order
// ignores case: "A.DB" comes before "a1.db" because '.' sorts below '1'.
TEST(FindFiles, MatchesWildcardsWithoutRegardToCaseInNameOrder) {
    testkit::ScratchFolder s("tarno-platform");
    for (const char *n : {"b.db", "A.DB", "c.Db", "x.dbx", "y.db.bak", "db", ".db", "notes.txt", "a1.db", "ab.db"})
        Touch(s.File(n));
    fs::create_directory(s.File("folder.db"));
    const struct {
        const char *pattern;
        Names expected;
    } cases[] = {
        {"*.db", {".db", "A.DB", "a1.db", "ab.db", "b.db", "c.Db", "folder.db"}},
        {"?.db", {"A.DB", "b.db", "c.Db"}},
        {"a?.DB", {"a1.db", "ab.db"}},
        {"*.dbx", {"x.dbx"}},
        {"*.zip", {}},
        {"notes.txt", {"notes.txt"}}, // no wildcard: that one entry
        {"folder.db", {"folder.db"}}, // whatever its kind
        {"missing.db", {}},
    };
    for (const auto &c : cases) EXPECT_EQ(Find(s.File(c.pattern)), c.expected) << c.pattern;
    // A missing folder, or a pattern ending in the separator, matches nothing.
    EXPECT_EQ(Find(s.File("nowhere") + "/*.db"), Names{});
    EXPECT_EQ(Find(s.Path().string() + "/"), Names{});
}

// A byte above 0x7F and a '%' reach cFileName unchanged, and the name order puts "caf…" before
// "d.db".
TEST(FindFiles, GivesBareNamesAndKinds) {
    testkit::ScratchFolder s("tarno-platform");
    Touch(s.File("caf\xe9 100%.db"));
    fs::create_directory(s.File("d.db"));
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(s.File("*.db").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "caf\xe9 100%.db");
    EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(FindNextFileA(h, &data));
    EXPECT_STREQ(data.cFileName, "d.db");
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(FindNextFileA(h, &data));
    FindClose(h);
}

// Deleting a second time fails, and a directory is refused and left in place.
TEST(DeleteFile, RemovesFilesOnly) {
    testkit::ScratchFolder s("tarno-platform");
    Touch(s.File("f"));
    fs::create_directory(s.File("d"));
    EXPECT_TRUE(DeleteFileA(s.File("f").c_str()));
    EXPECT_FALSE(fs::exists(s.File("f")));
    EXPECT_FALSE(DeleteFileA(s.File("f").c_str()));
    EXPECT_FALSE(DeleteFileA(s.File("d").c_str()));
    EXPECT_TRUE(fs::is_directory(s.File("d")));
}

// Two text-mode appends give the same entry twice. "a\nb\r\n" becomes "a\r\nb\r\r\n": the CR
// already there stays and another is added. The fprintf argument "x%d" is written as given, and
// the three line feeds each become CR LF.
TEST(TextStream, AppendsAndWritesEveryLineFeedAsCrLf) {
    testkit::ScratchFolder s("tarno-platform");
    const std::string path = s.File("log");
    for (int i = 0; i < 2; ++i) {
        FILE *f = std::fopen(path.c_str(), "at");
        ASSERT_NE(f, nullptr);
        std::fputs("a\nb\r\n", f);
        std::fprintf(f, "%s|%s\n\n", "x%d", "\n");
        std::fclose(f);
    }
    EXPECT_EQ(Slurp(path),
              "a\r\nb\r\r\nx%d|\r\n\r\n\r\n"
              "a\r\nb\r\r\nx%d|\r\n\r\n\r\n");
    // Binary and reading modes are untouched.
    FILE *f = std::fopen(path.c_str(), "ab");
    // "ab" goes to the C library's own fopen, so this line feed lands without a CR.
    std::fputs("\n", f);
    std::fclose(f);
    EXPECT_EQ(Slurp(path).back(), '\n');
    // The byte before it is the LF that ended the text-mode "\r\n", so no CR slipped in.
    EXPECT_EQ(Slurp(path)[Slurp(path).size() - 2], '\n');
    // The open does not create folders, so a missing folder gives no stream.
    EXPECT_EQ(std::fopen(s.File("no/such/dir/log").c_str(), "at"), nullptr);
}

// Records each message it handles and whether that happened on the owner thread; a sent message
// answers twice its wParam, so 21 gives 42.
class QueueWindow : public HWND__ {
public:
    std::vector<std::string> handled;
    std::vector<bool> onOwner;

protected:
    void HandlePosted(UINT message, WPARAM wParam, LPARAM) override {
        handled.push_back("post " + std::to_string(message) + " " + std::to_string(wParam));
        onOwner.push_back(OnOwnerThread());
    }
    LRESULT HandleItemMessage(int item, UINT message, WPARAM wParam, LPARAM) override {
        handled.push_back("send " + std::to_string(item) + " " + std::to_string(message) + " " +
                          std::to_string(wParam));
        onOwner.push_back(OnOwnerThread());
        return LRESULT(wParam) * 2;
    }
};

// The window is built on the test's thread, which is therefore its owner; the worker posts three
// messages and then sends one.
TEST(Messages, PostsArriveInOrderAndSendsRunOnTheOwnerWhileTheCallerWaits) {
    QueueWindow window;
    std::atomic<LRESULT> sendResult{0};
    std::atomic<bool> sendReturned{false};
    std::thread worker([&] {
        for (WPARAM i = 0; i < 3; ++i) EXPECT_TRUE(PostMessageA(&window, WM_APP + 2, i, 0));
        sendResult = SendDlgItemMessageA(&window, 1008, 0x402, 21, 0);
        sendReturned = true;
    });
    // The send cannot return before the owner handles it.
    while (window.handled.size() < 4) window.WaitAndDispatch(std::chrono::milliseconds(20));
    // The loop ends after four handled messages, three posts and the send, so the worker is
    // already past its send.
    worker.join();
    EXPECT_TRUE(sendReturned);
    EXPECT_EQ(sendResult, 42);
    // Posted messages in posting order; the send anywhere among them.
    Names posts;
    for (const auto &h : window.handled)
        if (h.rfind("post", 0) == 0) posts.push_back(h);
    // WM_APP + 2 prints as 32770.
    EXPECT_EQ(posts, (Names{"post 32770 0", "post 32770 1", "post 32770 2"}));
    for (bool b : window.onOwner) EXPECT_TRUE(b);
}

TEST(Messages, AClosedWindowRefusesPostsAndReleasesWaitingSenders) {
    QueueWindow window;
    std::thread worker([&] { EXPECT_EQ(SendDlgItemMessageA(&window, 1, 2, 3, 0), 0); });
    // Gives the worker time to queue its call. If Close came first, SendToItem sees the window
    // closed and also returns 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    window.Close();
    worker.join();
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(&window, WM_APP + 1, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(nullptr, WM_APP + 1, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_TRUE(window.handled.empty());
}

// As on Windows, a queue holds at most 10,000 posted messages; a post to a
// full queue fails until the owner has taken one.
TEST(Messages, AFullQueueRefusesPostsUntilTheOwnerTakesOne) {
    // 10,000 posts reach the limit, so the 10,000th index is refused.
    QueueWindow window;
    for (WPARAM i = 0; i < 10000; ++i) ASSERT_TRUE(PostMessageA(&window, WM_APP + 2, i, 0)) << i;
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(&window, WM_APP + 2, 10000, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_QUOTA));
    // The refusal is the posting thread's: another thread's last error is its own.
    std::thread other([] { EXPECT_EQ(GetLastError(), DWORD(0)); });
    // Last error is per thread: the refusal stays with the posting thread.
    other.join();
    // DispatchPending's budget is what is queued on entry, here all 10,000.
    EXPECT_EQ(window.DispatchPending(), 10000);
    EXPECT_TRUE(PostMessageA(&window, WM_APP + 2, 10001, 0));
    EXPECT_EQ(window.DispatchPending(), 1);
    ASSERT_EQ(window.handled.size(), 10001u);
    EXPECT_EQ(window.handled.front(), "post 32770 0");
    EXPECT_EQ(window.handled[9999], "post 32770 9999");
    EXPECT_EQ(window.handled.back(), "post 32770 10001");
}

// A window whose wake-up hook is slow: the owner handles the message while
// the posting thread is still inside Post.
class SlowWakeWindow : public QueueWindow {
public:
    // Set only after the 50 ms sleep, which Post calls with the lock released and the window
    // counted as entered.
    std::atomic<bool> wakeReturned{false};

protected:
    void OnMessageQueued() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        wakeReturned = true;
    }
};

TEST(Messages, CloseWaitsUntilNoOtherThreadIsInsideTheWindow) {
    auto window = std::make_unique<SlowWakeWindow>();
    std::thread worker([&] { EXPECT_TRUE(PostMessageA(window.get(), WM_APP + 1, 0, 0)); });
    while (window->handled.empty()) window->WaitAndDispatch(std::chrono::milliseconds(5));
    // Close waits until Post has left the window, so the hook has finished by the time Close
    // returns. The destructor's second Close then finds nobody inside.
    window->Close();
    // Destroying it now must not pull the window from under the poster.
    EXPECT_TRUE(window->wakeReturned);
    window.reset();
    worker.join();
}

TEST(Threads, BeginThreadRunsTheProcedureWithItsArgument) {
    static std::atomic<int> seen{0};
    int value = 7;
    // The lambda captures nothing, so it converts to the plain function pointer; that is why seen
    // is static.
    ASSERT_NE(_beginthread([](void *arg) { seen = *static_cast<int *>(arg); }, 0, &value), ~std::uintptr_t(0));
    // Polls for about a second at most: 500 rounds of 2 ms.
    for (int i = 0; i < 500 && seen == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(seen, 7);
}

} // namespace
