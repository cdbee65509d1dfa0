#include "overlap_grid.h"

#include <algorithm>
#include <cmath>

#include "engine/sprites/sprite.h"

namespace engine {

namespace {

// How far the GPU's corners may lie from the CPU's, in pixels: far more than
// float rounding, far less than a pixel.
constexpr float kSlack = 1.0f / 64.0f;

// The pixels in [0, size) that the span [lo, hi] reaches into.
void span(float lo, float hi, float size, int* first, int* last) {
    const float a = std::max(std::floor(lo + kSlack), 0.0f);
    const float b = std::min(std::ceil(hi - kSlack) - 1.0f, size - 1.0f);
    if (b < a) {
        *first = 0;
        *last = -1;
        return;
    }
    *first = static_cast<int>(a);
    *last = static_cast<int>(b);
}

bool meet(const OverlapGrid::Pixels& a, const OverlapGrid::Pixels& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

}  // namespace

void OverlapGrid::begin(const GLint viewport[4]) {
    clear();
    width_ = static_cast<float>(std::max(viewport[2], 0));
    height_ = static_cast<float>(std::max(viewport[3], 0));
    columns_ = (std::max(viewport[2], 0) + kCell - 1) / kCell;
    rows_ = (std::max(viewport[3], 0) + kCell - 1) / kCell;
    if (cells_.size() < std::size_t(columns_) * rows_) cells_.resize(std::size_t(columns_) * rows_);
}

bool OverlapGrid::locate(const V3F_C4B_T2F* corners, const Mat4& toClip, Pixels* out) const {
    const float* p = toClip.mat;
    float left = 0, right = 0, bottom = 0, top = 0;
    for (int i = 0; i < 4; ++i) {
        const float x = corners[i].vertices.x, y = corners[i].vertices.y, z = corners[i].vertices.z;
        const float w = p[3] * x + p[7] * y + p[11] * z + p[15];
        if (!(w > 1e-6f)) return false;
        // Window pixels from the viewport's corner.
        const float wx = ((p[0] * x + p[4] * y + p[8] * z + p[12]) / w + 1.0f) * 0.5f * width_;
        const float wy = ((p[1] * x + p[5] * y + p[9] * z + p[13]) / w + 1.0f) * 0.5f * height_;
        left = i ? std::min(left, wx) : wx;
        right = i ? std::max(right, wx) : wx;
        bottom = i ? std::min(bottom, wy) : wy;
        top = i ? std::max(top, wy) : wy;
    }
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(bottom) || !std::isfinite(top)) return false;
    span(left, right, width_, &out->x0, &out->x1);
    span(bottom, top, height_, &out->y0, &out->y1);
    return true;
}

template <class F>
void OverlapGrid::forCells(const Pixels& p, F&& f) const {
    for (int row = p.y0 / kCell; row <= p.y1 / kCell; ++row)
        for (int column = p.x0 / kCell; column <= p.x1 / kCell; ++column)
            if (!f(std::size_t(row) * columns_ + column)) return;
}

bool OverlapGrid::touchedAfter(const Pixels& pixels, long run) const {
    if (pixels.empty()) return false;
    bool touched = false;
    forCells(pixels, [&](std::size_t index) {
        const Cell& cell = cells_[index];
        if (cell.latest <= run) return true;
        for (const Entry& e : cell.entries) {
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
        if (cell.entries.empty()) used_.push_back(index);
        cell.entries.push_back(Entry{pixels, run});
        cell.latest = std::max(cell.latest, run);
        return true;
    });
}

void OverlapGrid::clear() {
    for (std::size_t index : used_) {
        cells_[index].entries.clear();
        cells_[index].latest = -1;
    }
    used_.clear();
}

}  // namespace engine
