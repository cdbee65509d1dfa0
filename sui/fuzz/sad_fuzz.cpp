// libFuzzer target for the animation file readers. The input is a whole
// ".sad" file: its tables are read and, when they are accepted, the click
// trailer from the loader's search start; the trailer reader also runs over
// the whole input. Whatever is accepted must be consistent: every state holds
// as many frames as it counts, and every bitmap lies inside the bit data.
#include <cstddef>
#include <cstdint>

#include "sui/animated/animated_resource.h"
#include "fuzz_support.h"

namespace {

using fuzz::check;

void check_click(const sui::click_bitmap_data& c) {
    if (!c.has_click) {
        check(c.bitmaps.empty() && c.bit_data.empty());
        return;
    }
    check(c.scale != 0);
    const std::uint8_t* begin = c.bit_data.data();
    const std::uint8_t* end = begin + c.bit_data.size();
    for (const auto& b : c.bitmaps) {
        const std::size_t n = (static_cast<std::size_t>(b.width) * b.height + 7) / 8;
        if (n == 0) continue;
        check(b.bits >= begin && b.bits + n <= end);
        check((b.bits[0] | b.bits[n - 1]) < 256);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    const auto n = static_cast<std::uint32_t>(size);
    sui::animated_resource res;
    std::uint32_t start = 0;
    if (sui::read_sad_tables(data, n, res, &start) == sui::sad_error::none) {
        check(start <= n);
        for (const auto& s : res.states) check(s.second.frame_count > 0 && s.second.frames.size() == static_cast<std::size_t>(s.second.frame_count));
        sui::parse_click_bitmap(data + start, n - start, res.click);
        check_click(res.click);
    }
    sui::click_bitmap_data whole;
    sui::parse_click_bitmap(data, n, whole);
    check_click(whole);
    return 0;
}
