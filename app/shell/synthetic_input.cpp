/*
 * Turns command-line tap and drag values into touches and plays them into the shared GL view,
 * frame by frame. parse_synthetic_touch checks one value and fills a synthetic_touch.
 * synthetic_input::step is called once per frame. It compares each stored touch's start frame with
 * that frame and sends begin, move or end through send, which hands one-touch arrays to the view.
 */
#include "synthetic_input.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "clib/base/log.h"
#include "engine/platform/gl_view.h"

namespace {

// A leading sign or space would pass strtoull, so the first character must be a digit. The whole
// rest must then be consumed and the value must lie from 1 to 1000000000; "0", "5x" and "" all
// fail.
bool parse_frame(const char* text, std::uint64_t& out) {
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end || value < 1 || value > 1000000000ull) return false;
    out = value;
    return true;
}

enum class phase { begin, move, end };

void send(phase p, int id, float x, float y) {
    engine::GLView* view = engine::GLView::sharedOpenGLView();
    if (!view) return;
    int ids[1] = {id};
    float xs[1] = {x}, ys[1] = {y};
    switch (p) {
        case phase::begin: view->handleTouchesBegin(1, ids, xs, ys); break;
        case phase::move: view->handleTouchesMove(1, ids, xs, ys); break;
        case phase::end: view->handleTouchesEnd(1, ids, xs, ys); break;
    }
}

}  // namespace

bool parse_synthetic_touch(const std::string& text, bool drag, synthetic_touch& out) {
    synthetic_touch t;
    t.drag = drag;
    const std::size_t at = text.find('@');
    const std::string points = text.substr(0, at);
    // Text after '@' is the frame. Without '@', substr takes the whole text and the frame keeps
    // its default.
    if (at != std::string::npos && !parse_frame(text.c_str() + at + 1, t.frame)) return false;
    // The trailing %c catches extra characters: "1,2x" gives 3 conversions instead of 2 and is
    // refused.
    char tail = 0;
    const int wanted = drag ? 4 : 2;
    const int got = drag ? std::sscanf(points.c_str(), "%f,%f,%f,%f%c", &t.x1, &t.y1, &t.x2, &t.y2, &tail)
                         : std::sscanf(points.c_str(), "%f,%f%c", &t.x1, &t.y1, &tail);
    if (got != wanted) return false;
    if (!drag) {
        t.x2 = t.x1;
        t.y2 = t.y1;
    }
    for (float v : {t.x1, t.y1, t.x2, t.y2})
        if (!std::isfinite(v)) return false;
    out = t;
    return true;
}

void synthetic_input::step(std::uint64_t frame) const {
    for (std::size_t i = 0; i < touches_.size(); ++i) {
        const synthetic_touch& t = touches_[i];
        // Ids count from 1, by each touch's place in the list.
        const int id = static_cast<int>(i) + 1;
        if (frame < t.frame) continue;
        const std::uint64_t into = frame - t.frame;
        if (!t.drag) {
            if (into != 0) continue;
            send(phase::begin, id, t.x1, t.y1);
            send(phase::end, id, t.x1, t.y1);
            clib::debug_log("[shell] tapped at %g,%g", t.x1, t.y1);
            continue;
        }
        if (into > static_cast<std::uint64_t>(drag_steps)) continue;
        if (into == 0) {
            send(phase::begin, id, t.x1, t.y1);
            continue;
        }
        // With drag_steps 8, into 4 gives f 0.5, the midpoint. Into 8 lands exactly on (x2, y2)
        // and also ends the touch.
        const float f = static_cast<float>(into) / drag_steps;
        const float x = t.x1 + (t.x2 - t.x1) * f, y = t.y1 + (t.y2 - t.y1) * f;
        send(phase::move, id, x, y);
        if (into == static_cast<std::uint64_t>(drag_steps)) {
            send(phase::end, id, x, y);
            clib::debug_log("[shell] dragged from %g,%g to %g,%g", t.x1, t.y1, t.x2, t.y2);
        }
    }
}
