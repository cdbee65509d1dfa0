/*
 * Maps quads to inclusive pixel ranges and records them in a grid of square cells that begin sizes
 * to the viewport. locate projects four corners to window bounds and clips each axis with span;
 * add lists the range in every cell it reaches; touchedAfter checks only those cells for a range
 * of a later run that overlaps. begin must come before locate, add or touchedAfter. used_ lets
 * clear reset only the cells that were filled.
 */
#include "overlap_grid.h"

#include <algorithm>
#include <cmath>

#include "engine/draw/window_pixels.h"
#include "engine/sprites/sprite.h"

namespace engine {

namespace {

// How far the GPU's corners may lie from the CPU's, in pixels: far more than
// float rounding, far less than a pixel.
constexpr float kSlack = 1.0f / 64.0f;

// The pixels in [0, size) that the span [lo, hi] reaches into.
void span(float lo, float hi, float size, int* first, int* last) {
    // Example: lo 10.2, hi 20.7 gives a = 10 and b = ceil(20.684) - 1 = 20, so pixels 10 to 20.
    const float a = std::max(std::floor(lo + kSlack), 0.0f);
    // A span that ends exactly on 20.0 stops at pixel 19, so a neighbour starting at 20.0 shares
    // no pixel with it.
    const float b = std::min(std::ceil(hi - kSlack) - 1.0f, size - 1.0f);
    // Spans wholly off the viewport come out empty: lo -50, hi -10 gives a = 0 and b = -11.
    if (b < a) {
        *first = 0;
        *last = -1;
        return;
    }
    *first = static_cast<int>(a);
    *last = static_cast<int>(b);
}

bool meet(const OverlapGrid::Pixels& a, const OverlapGrid::Pixels& b) {
    // Inclusive ranges overlap on both axes; x 0 to 5 meets x 5 to 9, but not x 6 to 9.
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

}  // namespace

void OverlapGrid::begin(const GLint viewport[4]) {
    // Runs before the new size is set; cells_ never shrinks, so the old indices in used_ stay
    // valid.
    clear();
    std::copy(viewport, viewport + 4, viewport_);
    width_ = static_cast<float>(std::max(viewport[2], 0));
    height_ = static_cast<float>(std::max(viewport[3], 0));
    // Rounds up: a width of 1000 gives (1000 + 31) / 32 = 32 columns, the last one partly outside.
    columns_ = (std::max(viewport[2], 0) + kCell - 1) / kCell;
    rows_ = (std::max(viewport[3], 0) + kCell - 1) / kCell;
    // Only grows, so later batches in the same or smaller viewports allocate nothing.
    if (cells_.size() < std::size_t(columns_) * rows_) cells_.resize(std::size_t(columns_) * rows_);
}

bool OverlapGrid::locate(const V3F_C4B_T2F* corners, const Mat4& toClip, Pixels* out) const {
    Vec3 points[4];
    for (int i = 0; i < 4; ++i) points[i] = Vec3{corners[i].vertices.x, corners[i].vertices.y, corners[i].vertices.z};
    WindowRect window;
    // A corner with no place in window space makes the whole quad unplaceable.
    if (!windowBoundsOf(toClip, viewport_, points, 4, &window)) return false;
    // Pixels from the viewport's corner.
    const float vx = static_cast<float>(viewport_[0]), vy = static_cast<float>(viewport_[1]);
    // span clamps to [0, width), which keeps the cell indices of forCells inside the grid.
    span(window.left - vx, window.right - vx, width_, &out->x0, &out->x1);
    span(window.bottom - vy, window.top - vy, height_, &out->y0, &out->y1);
    return true;
}

template <class F>
void OverlapGrid::forCells(const Pixels& p, F&& f) const {
    // Integer division maps the pixel range to cells; the callback returning false stops the walk.
    for (int row = p.y0 / kCell; row <= p.y1 / kCell; ++row)
        for (int column = p.x0 / kCell; column <= p.x1 / kCell; ++column)
            if (!f(std::size_t(row) * columns_ + column)) return;
}

bool OverlapGrid::touchedAfter(const Pixels& pixels, long run) const {
    if (pixels.empty()) return false;
    bool touched = false;
    forCells(pixels, [&](std::size_t index) {
        const Cell& cell = cells_[index];
        // Cells whose highest run is not after `run` are skipped without reading their entries.
        if (cell.latest <= run) return true;
        for (const Entry& e : cell.entries) {
            // The cell alone is not enough: the two pixel ranges must themselves overlap.
            if (e.run > run && meet(e.pixels, pixels)) {
                touched = true;
                return false;
            }
        }
        return true;
    });
    return touched;
}

void OverlapGrid::add(const Pixels& pixels, long run) {
    if (pixels.empty()) return;
    forCells(pixels, [&](std::size_t index) {
        Cell& cell = cells_[index];
        // The first entry of a cell records it, so clear reaches every filled cell exactly once.
        if (cell.entries.empty()) used_.push_back(index);
        cell.entries.push_back(Entry{pixels, run});
        // latest lets touchedAfter skip the cell quickly.
        cell.latest = std::max(cell.latest, run);
        return true;
    });
}

void OverlapGrid::clear() {
    for (std::size_t index : used_) {
        cells_[index].entries.clear();
        // -1 is below any run passed in, so an emptied cell is always skipped.
        cells_[index].latest = -1;
    }
    used_.clear();
}

}  // namespace engine
