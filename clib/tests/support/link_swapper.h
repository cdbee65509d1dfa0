#pragma once
// Races for the write root: folders swapped with symbolic links to a folder
// outside, back and forth, on a thread of their own.
//
//   test_support::link_swapper swapper({root + "0123456789abcdef"}, outside.path());
//   swapper.start();
//   ... operations in a loop until a deadline ...
//   swapper.stop();  // every folder is the real one again
//
// Each folder gets a link "<folder>.swap" to the target beside it, and the
// two names are exchanged atomically (renameat2 with RENAME_EXCHANGE), so the
// folder's name always exists: half the time it is the folder, half the time
// a link out. An operation that checks a path and then uses it lands outside
// whenever a swap falls between the two.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class link_swapper {
public:
    // The folders must exist; the links are made here (fails the test when
    // they cannot be).
    link_swapper(std::vector<std::string> folders, const std::string& target);
    ~link_swapper();  // stops
    link_swapper(const link_swapper&) = delete;
    link_swapper& operator=(const link_swapper&) = delete;

    void start();
    // Stops the thread and swaps back what is swapped: the folders are real.
    void stop();
    std::uint64_t swaps() const { return swaps_.load(); }

private:
    void run();

    std::vector<std::string> folders_;
    std::vector<bool> swapped_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> swaps_{0};
    std::thread thread_;
};

// Everything in a folder, links not followed: relative path -> "folder",
// "link -> <target>" or "file: <bytes>" (a long file by its start, size and
// hash). Two snapshots compare equal when nothing in the folder was made,
// removed or changed.
std::map<std::string, std::string> tree_snapshot(const std::string& folder);

}  // namespace test_support
