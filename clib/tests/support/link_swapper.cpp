/*
 * Races a background thread against file operations. Each folder and its sibling link
 * "<folder>.swap" are exchanged in one atomic rename, held for a yield and exchanged back.
 * swapped_ records which folders are currently out, so stop() can join the thread and then restore
 * them. tree_snapshot lists a folder's tree so a test can compare it before and after.
 */
#include "link_swapper.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "test_support.h"

namespace test_support {

namespace {

bool swap_names(const std::string& a, const std::string& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// Short files as they are; long ones by their start, size and a hash.
std::string shown_bytes(const std::string& bytes) {
    if (bytes.size() <= 64) return bytes;
    return bytes.substr(0, 32) + "... (" + std::to_string(bytes.size()) + " bytes, hash " +
           std::to_string(std::hash<std::string>()(bytes)) + ")";
}

}  // namespace

link_swapper::link_swapper(std::vector<std::string> folders, const std::string& target)
    : folders_(std::move(folders)), swapped_(folders_.size(), false) {
    for (std::string& f : folders_) {
        while (f.size() > 1 && f.back() == '/') f.pop_back();
        EXPECT_EQ(::symlink(target.c_str(), (f + ".swap").c_str()), 0) << f;
    }
}

link_swapper::~link_swapper() { stop(); }

void link_swapper::start() {
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

void link_swapper::run() {
    while (!stop_.load()) {
        for (std::size_t i = 0; i < folders_.size() && !stop_.load(); ++i) {
            // Out, a moment for the operations to meet the link, and back.
            if (!swap_names(folders_[i], folders_[i] + ".swap")) continue;
            swapped_[i] = true;
            swaps_.fetch_add(1);
            std::this_thread::yield();
            // If the swap back fails, swapped_[i] stays true and stop() tries again after the
            // thread has ended.
            if (swap_names(folders_[i], folders_[i] + ".swap")) swapped_[i] = false;
        }
    }
}

void link_swapper::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    // Runs after the join, so the thread no longer touches swapped_; each folder still out is
    // exchanged once more.
    for (std::size_t i = 0; i < folders_.size(); ++i)
        if (swapped_[i] && swap_names(folders_[i], folders_[i] + ".swap")) swapped_[i] = false;
}

std::map<std::string, std::string> tree_snapshot(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string rel = p.lexically_relative(folder).string();
        // symlink_status is used so that a link is recorded by its target text and is never
        // followed into the outside folder.
        const fs::file_status st = it->symlink_status();
        if (fs::is_symlink(st))
            out[rel] = "link -> " + fs::read_symlink(p, ec).string();
        else if (fs::is_directory(st))
            out[rel] = "folder";
        else
            out[rel] = "file: " + shown_bytes(read_file(p.string()));
    }
    return out;
}

}  // namespace test_support
