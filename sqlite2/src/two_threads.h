// Running two pieces of work at once: `first` here, `second` on a helper
// thread, or one after the other when no thread can be started. An
// exception of either comes out here once both are done.
#pragma once
#include <exception>
#include <system_error>
#include <thread>

namespace sq2 {

template <class First, class Second>
void onTwoThreads(First &&first, Second &&second) {
  std::exception_ptr error;
  std::thread th;
  try {
    th = std::thread([&] {
      try {
        second();
      } catch (...) {
        error = std::current_exception();
      }
    });
  } catch (const std::system_error &) {
    first();
    second();
    return;
  }
  try {
    first();
  } catch (...) {
    th.join();
    throw;
  }
  th.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace sq2
