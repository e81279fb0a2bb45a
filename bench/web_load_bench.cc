// Load on kavrate serve over the loopback address: many requests over many connections at once,
// every answer checked against the one the page gave first, and the latency of each.
//   web_load_bench PORT REQUESTS CONNECTIONS PATH...
// Prints the count, the wrong answers, and the median and 99th percentile in milliseconds.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: web_load_bench PORT REQUESTS CONNECTIONS PATH...\n");
    return 2;
  }
  const int port = std::stoi(argv[1]);
  const int requests = std::stoi(argv[2]);
  const int connections = std::stoi(argv[3]);
  const std::vector<std::string> paths(argv + 4, argv + argc);

  std::vector<std::string> expected;
  {
    httplib::Client first("127.0.0.1", port);
    for (const auto& path : paths) {
      const auto answer = first.Get(path);
      if (!answer || answer->status != 200) {
        std::fprintf(stderr, "web_load_bench: %s does not answer 200\n", path.c_str());
        return 1;
      }
      expected.push_back(answer->body);
    }
  }

  std::atomic<int> next{0};
  std::atomic<int> wrong{0};
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
  std::vector<std::thread> threads;
  for (int c = 0; c < connections; ++c) {
    threads.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      for (int i = next++; i < requests; i = next++) {
        const std::size_t which = static_cast<std::size_t>(i) % paths.size();
        const auto start = Clock::now();
        const auto answer = client.Get(paths[which]);
        const std::chrono::duration<double, std::milli> took = Clock::now() - start;
        latencies[static_cast<std::size_t>(c)].push_back(took.count());
        if (!answer || answer->status != 200 || answer->body != expected[which]) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<double> all;
  for (const auto& some : latencies) all.insert(all.end(), some.begin(), some.end());
  std::printf("requests %zu wrong %d median_ms %.3f p99_ms %.3f\n", all.size(), wrong.load(),
              percentile(all, 0.5), percentile(all, 0.99));
  return wrong.load() == 0 ? 0 : 1;
}
