#pragma once
// Which pixels the quads of a pending sprite batch may touch, and in which
// run (draw of the batch) each one is. A quad may join an earlier run only
// when no quad of a later run touches a pixel it touches: quads that share
// no pixel can be drawn in either order. A quad's pixels are every pixel
// its bounding box reaches into, widened for rounding, so a quad that does
// share a sample with another is never missed; quads that only meet along
// a pixel edge share none. Kept in square cells of the viewport, each
// listing the quads that reach into it. Main thread only.
#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/math/matrix.h"

namespace engine {

struct V3F_C4B_T2F;

class OverlapGrid {
public:
    // Inclusive pixel ranges, relative to the viewport's corner; empty when
    // x1 < x0 or y1 < y0.
    struct Pixels {
        int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
        bool empty() const { return x1 < x0 || y1 < y0; }
    };

    // Starts over in a viewport (x, y, width, height in window pixels).
    void begin(const GLint viewport[4]);
    // The pixels of four corners under `toClip` (model-view-projection or
    // projection). False when a corner has no place on the screen.
    bool locate(const V3F_C4B_T2F* corners, const Mat4& toClip, Pixels* out) const;
    // Whether a quad of a run after `run` touches any of the pixels.
    bool touchedAfter(const Pixels& pixels, long run) const;
    void add(const Pixels& pixels, long run);
    // Forgets every quad.
    void clear();

private:
    static constexpr int kCell = 32;  // pixels a side
    struct Entry {
        Pixels pixels;
        long run;
    };
    struct Cell {
        std::vector<Entry> entries;
        long latest = -1;  // the highest run listed
    };
    template <class F>
    void forCells(const Pixels& p, F&& f) const;

    GLint viewport_[4] = {0, 0, 0, 0};
    float width_ = 0, height_ = 0;
    int columns_ = 0, rows_ = 0;
    std::vector<Cell> cells_;
    std::vector<std::size_t> used_;  // cells with entries
};

}  // namespace engine
