#include "sui/core/widget_tree.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "sui/core/sbase.h"

namespace sui {

// The limit. In the sanitizer build (the largest frames) a level of a
// chain of components or lists takes about 2 to 2.9 KiB of stack in the
// deepest walks (destruction, drawing, starting; a touch about 1.5 KiB),
// so a tree at the limit uses under 400 KiB of the main thread's 8 MiB:
// room for the scripts that the walks call, which may start walks of their
// own. (A debug build takes a third to a fifth of that.)

namespace {

struct walk_frame {
    const sbase* w;
    std::vector<sbase*> children;
    std::size_t next = 0;
    int height = 1;
};

}  // namespace

nesting check_nesting(const sbase* parent, const sbase* child, int between) {
    if (!parent || !child) return nesting::fits;
    if (parent == child) return nesting::cycle;
    // Levels the child's subtree may take below the parent.
    const int room = max_tree_depth - parent->get_tree_depth() - std::max(between, 0);
    if (room < 1) return nesting::too_deep;
    // Depth first over the child's subtree, each widget's height computed
    // once (a widget may stand in several places of it); the stack of open
    // widgets is the current path, never longer than the room.
    std::unordered_map<const sbase*, int> heights;
    std::vector<walk_frame> path;
    auto open = [&](const sbase* w) {
        path.push_back(walk_frame{w, {}, 0, 1});
        w->list_children(&path.back().children);
    };
    open(child);
    while (!path.empty()) {
        walk_frame& top = path.back();
        if (top.next < top.children.size()) {
            const sbase* k = top.children[top.next++];
            if (!k) continue;
            if (k == parent) return nesting::cycle;
            const int level = static_cast<int>(path.size()) + 1;
            auto known = heights.find(k);
            if (known != heights.end()) {
                if (level + known->second - 1 > room) return nesting::too_deep;
                top.height = std::max(top.height, known->second + 1);
                continue;
            }
            if (level > room) return nesting::too_deep;
            // A widget on the path again would be a loop already in place
            // (none can be made through this check): treated as one.
            for (const walk_frame& f : path)
                if (f.w == k) return nesting::cycle;
            open(k);
            continue;
        }
        const int height = top.height;
        heights[top.w] = height;
        path.pop_back();
        if (!path.empty()) path.back().height = std::max(path.back().height, height + 1);
    }
    return nesting::fits;
}

void note_nesting(const sbase* parent, sbase* child, int between) {
    if (!parent || !child || parent == child) return;
    const int level = parent->get_tree_depth() + std::max(between, 0) + 1;
    if (child->get_tree_depth() >= level) return;
    child->set_tree_depth(level);
    // The levels below follow. Past a depth no checked tree reaches the
    // walk stops, so that even a loop made some other way ends it.
    const int ceiling = 4 * max_tree_depth;
    std::vector<sbase*> pending{child};
    std::vector<sbase*> children;
    while (!pending.empty()) {
        sbase* w = pending.back();
        pending.pop_back();
        const int below = w->get_tree_depth() + 1;
        if (below > ceiling) continue;
        children.clear();
        w->list_children(&children);
        for (sbase* k : children) {
            if (!k || k->get_tree_depth() >= below) continue;
            k->set_tree_depth(below);
            pending.push_back(k);
        }
    }
}

}  // namespace sui
