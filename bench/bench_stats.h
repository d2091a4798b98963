// Measuring for the benches: each figure is taken over repetitions that alternate between this
// program and its peer, in CPU time (the process's own) and wall time, and printed as the median
// with the minimum and maximum; latencies as p50 and p99; ratios as ours / peer of the medians.
// Sizes come from KLY_BENCH_SIZES ("10000,100000,1000000" by default) or, for a short run,
// KLY_BENCH_QUICK=1 (one small size); KLY_BENCH_REPS sets the repetitions (3 by default).
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kly::bench {

// One timed run: seconds of CPU and of wall clock.
struct Sample {
  double cpu = 0;
  double wall = 0;
};

inline double cpu_now() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double wall_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Times work once.
template <typename Work>
Sample measure(Work&& work) {
  const double c0 = cpu_now(), w0 = wall_now();
  work();
  return Sample{cpu_now() - c0, wall_now() - w0};
}

struct Spread {
  double min = 0, median = 0, max = 0;
};

inline Spread spread(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return Spread{v.front(), v[v.size() / 2], v.back()};
}

// The value at fraction q (0.5 for p50, 0.99 for p99) of the sorted values.
inline double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(q * static_cast<double>(v.size()));
  return v[std::min(i, v.size() - 1)];
}

// The repetitions of one figure on one side.
struct Figure {
  std::vector<Sample> runs;
  void add(const Sample& s) { runs.push_back(s); }
  // Rates: count per second of CPU (cpu = true) or wall time.
  Spread rate(double count, bool cpu) const {
    std::vector<double> v;
    for (const Sample& s : runs) v.push_back(count / std::max(cpu ? s.cpu : s.wall, 1e-9));
    return spread(v);
  }
};

// Prints "bench NAME_cpu: MEDIAN UNIT (min .. max)" and the same for wall time, rates of count
// per second.
inline void print_rate(const std::string& name, const Figure& f, double count, const char* unit) {
  for (bool cpu : {true, false}) {
    Spread s = f.rate(count, cpu);
    std::printf("bench %s_%s: %.0f %s (min %.0f, max %.0f, %zu runs)\n", name.c_str(),
                cpu ? "cpu" : "wall", s.median, unit, s.min, s.max, f.runs.size());
  }
}

// Prints "ratio NAME_cpu: ours/peer" and "_wall" of the median rates (higher is better for us).
inline void print_rate_ratio(const std::string& name, const Figure& ours, double our_count,
                             const Figure& peer, double peer_count) {
  for (bool cpu : {true, false}) {
    double p = peer.rate(peer_count, cpu).median;
    std::printf("ratio %s_%s: %.3f\n", name.c_str(), cpu ? "cpu" : "wall",
                p > 0 ? ours.rate(our_count, cpu).median / p : 0);
  }
}

// Latencies in microseconds: p50 and p99.
inline void print_latency(const std::string& name, const std::vector<double>& us) {
  std::printf("bench %s_p50: %.1f us\n", name.c_str(), percentile(us, 0.5));
  std::printf("bench %s_p99: %.1f us\n", name.c_str(), percentile(us, 0.99));
}

inline std::vector<long> sizes(std::vector<long> full, long quick) {
  if (const char* q = std::getenv("KLY_BENCH_QUICK"); q != nullptr && q[0] == '1') return {quick};
  if (const char* s = std::getenv("KLY_BENCH_SIZES"); s != nullptr && s[0] != '\0') {
    std::vector<long> out;
    for (const char* p = s; *p != '\0';) {
      char* end = nullptr;
      long n = std::strtol(p, &end, 10);
      if (end == p) break;
      if (n > 0) out.push_back(n);
      p = *end == ',' ? end + 1 : end;
    }
    if (!out.empty()) return out;
  }
  return full;
}

inline int repetitions() {
  const char* r = std::getenv("KLY_BENCH_REPS");
  int n = r != nullptr ? std::atoi(r) : 3;
  return n < 1 ? 1 : n;
}

}  // namespace kly::bench
