/*
 * The console programs' --wait SECONDS: how long a database that another
 * program holds is tried again, and the pause between two attempts. The
 * engine never waits itself: each attempt is one open and one refused
 * statement, a few microseconds.
 */
#ifndef TARNO_CLI_WAIT_OPTION_H
#define TARNO_CLI_WAIT_OPTION_H

#include <chrono>
#include <string>

// The longest wait the option takes (a day).
inline constexpr double kLongestWaitSeconds = 86400;

// Seconds as digits with an optional fraction ("30", "2.5"); false for
// anything else or more than kLongestWaitSeconds.
bool ParseWaitSeconds(const std::string &text, std::chrono::steady_clock::duration &wait);

// The usage error for a value ParseWaitSeconds refused (an empty one: none
// given).
std::string WaitOptionError(const std::string *value);

// Between two attempts at a held database: false when `waited` (since the
// first refusal) has reached `limit`, else a pause of at most 50 ms, never
// past the limit, and true.
bool PauseBeforeRetry(std::chrono::steady_clock::duration waited, std::chrono::steady_clock::duration limit);

#endif
