#pragma once
// How deep widgets nest inside each other.
//
// Drawing, starting, stopping, touch routing and destruction go down the
// widget tree by recursion, one level a container, so the tree's depth is
// what bounds their stack. The factory builds at most max_build_depth levels
// from a library; scripts add widgets one by one, and every place where a
// widget goes inside another asks check_nesting first: a widget never goes
// inside itself or one of the widgets it holds, and never so deep that a
// path from a root widget passes max_tree_depth levels.
//
// Containment, not the parent field, is what counts: a component keeps a
// widget that another one took over (adding does not detach), and scripts
// may clear or set a parent field without moving the widget. So the check
// walks down the real children (sbase::list_children) of the widget that
// goes in, and each widget keeps the deepest level it has stood at
// (sbase::tree_depth, raised by note_nesting, never lowered): the widget
// that takes the new child is at most that deep, wherever it stands.
//
// Main thread only.
#include <cstdint>

namespace sui {

class sbase;

// The deepest a widget stands: a root widget is level 1, its children 2.
// Every walk recurses at most this many containers deep; measured with the
// sanitizer build, where a level takes the most stack (see widget_tree.cpp).
constexpr int max_tree_depth = 128;

enum class nesting {
    fits,
    cycle,     // child is parent or holds it
    too_deep,  // a path would pass max_tree_depth levels
};

// Whether child may go inside parent, with `between` widgets standing
// between them (a placeholder that shows it, a conveyor's row). A null
// parent or child fits.
nesting check_nesting(const sbase* parent, const sbase* child, int between = 0);

// Records that child now stands inside parent (`between` levels under it):
// the levels of child and of the widgets it holds are raised to match.
void note_nesting(const sbase* parent, sbase* child, int between = 0);

}  // namespace sui
