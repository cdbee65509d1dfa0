#pragma once
// Synthetic touches of the desktop shell: taps and drags given on the
// command line and played into the GL view at set frames, as a finger on
// the device would make them. Headless runs and tests drive the screen with
// them.
//
//   --tap X,Y[@F]             begin and end at (X, Y) before frame F (default 2)
//   --drag X1,Y1,X2,Y2[@F]    begin at (X1, Y1) before frame F (default 2), one
//                             move a frame in drag_steps equal steps, and the
//                             end at (X2, Y2) on the frame of the last move
#include <cstdint>
#include <string>
#include <vector>

struct synthetic_touch {
    bool drag = false;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::uint64_t frame = 2;
};

// Frames from a drag's begin to its end.
constexpr int drag_steps = 8;

// Parses the value of --tap (drag false) or --drag (drag true). False for a
// malformed value, a coordinate that is not a finite number, or a frame
// below 1.
bool parse_synthetic_touch(const std::string& text, bool drag, synthetic_touch& out);

// Plays the touches: call step(frame) before each frame is drawn. Each
// gesture has a touch id of its own; gestures may overlap.
class synthetic_input {
public:
    explicit synthetic_input(std::vector<synthetic_touch> touches) : touches_(std::move(touches)) {}
    void step(std::uint64_t frame) const;

private:
    std::vector<synthetic_touch> touches_;
};
