// How far a salvage has come, for a progress bar: work units done of an
// estimate of all of them (pages surveyed, rows read and written, index
// entries written), handed to the program as a fraction now and then.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>

namespace salvage {

class Progress {
public:
    explicit Progress(std::function<void(double)> show) : show_(std::move(show)) {}

    void AddWork(uint64_t units) { total_ += units; }
    void Done(uint64_t units) {
        done_ += units;
        if (show_ && (done_ - shown_ >= kStep || done_ >= total_)) {
            shown_ = done_;
            show_(total_ == 0 ? 1.0 : double(std::min(done_, total_)) / double(total_));
        }
    }

private:
    static constexpr uint64_t kStep = 4096;
    std::function<void(double)> show_;
    uint64_t total_ = 0, done_ = 0, shown_ = 0;
};

} // namespace salvage
