// The tests' holder of a database; see held_database.h.
#include "held_database.h"

#include <chrono>
#include <filesystem>
#include <thread>

HeldDatabase::HeldDatabase(const std::string &path, int milliseconds)
    : holder_(TARNO_LOCK_HOLDER_EXE, {path, scratch_.File("ready"), std::to_string(milliseconds)}) {
    // Programs start slowly under Wine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::filesystem::path ready = scratch_.Path() / "ready";
    while (holder_.Started() && !std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    held_ = std::filesystem::exists(ready);
}
