#pragma once
// The resident size of the benchmark's own process, for benches that report
// what a run leaves in memory.
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench_support {

// VmRSS of this process in MiB (0 when /proc cannot tell).
inline double resident_mib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0.0;
}

}  // namespace bench_support
