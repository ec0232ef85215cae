// Contracts: what the engine's code relies on that no file, however damaged,
// can break, but a change to the code could (a helper thread given a second
// job, two page sets merged that overlap, a frame table entered twice, ...).
//
//   SQ2_CONTRACT(condition);
//
// Checked in the builds made to find faults (Debug, the sanitizer builds,
// the fuzz targets: CMake defines TARNO_CONTRACTS there); elsewhere the
// condition is not evaluated and costs nothing. A broken contract names the
// condition and its place on standard error and aborts. A damaged file must
// never get here: inputs are checked by the code itself, with a message.
#pragma once

namespace sq2 {

[[noreturn]] void ContractBroken(const char *condition, const char *file, int line);

} // namespace sq2

#if defined(TARNO_CONTRACTS) && TARNO_CONTRACTS
#define SQ2_CONTRACT(condition)                                                                                        \
    ((condition) ? static_cast<void>(0) : ::sq2::ContractBroken(#condition, __FILE__, __LINE__))
#else
// Not evaluated; named only so that what it uses counts as used.
#define SQ2_CONTRACT(condition) static_cast<void>(sizeof((condition) ? 1 : 0))
#endif
