#pragma once
// A widget for UI tests: fills its rectangle with one colour (times its
// draw alpha) and draws the children it holds inside its own space. It
// counts its draws.
#include <array>
#include <vector>

#include "sui/core/sbase.h"

namespace sui_test {

class test_widget : public sui::sbase {
public:
    // A new widget of that size and colour (0..255 per channel), count 1.
    static test_widget* make(int width, int height, std::array<int, 3> rgb = {255, 255, 255},
                             std::uint32_t type = sui::sui_type_custom);
    explicit test_widget(std::uint32_t type = sui::sui_type_custom) : sui::sbase(type) {}
    ~test_widget() override;

    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override;
    sui::sbase* find_child(const char* name) override;
    void remove_child(sui::sbase* child) override;
    void list_children(std::vector<sui::sbase*>* out) const override {
        out->insert(out->end(), children_.begin(), children_.end());
    }
    bool start_run() override;
    bool stop_run() override;

    // Takes a reference; the child gets this widget as its parent.
    void add_child(sui::sbase* child);
    const std::vector<sui::sbase*>& children() const { return children_; }

    std::array<int, 3> rgb{255, 255, 255};
    int draws = 0;
    int starts = 0;
    int stops = 0;
    bool last_gray = false;

private:
    std::vector<sui::sbase*> children_;
};

// A test widget that clips what it draws, its children included, to its box.
class clip_widget : public test_widget {
public:
    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override;
};

}  // namespace sui_test
