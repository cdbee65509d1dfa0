// The scroll movement: every set-up with and without a limiting host, the
// motion law on the millisecond tick, degenerate givens, and the move-end
// script.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "sui/core/smove_effect.h"
#include "test_widget.h"
#include "ui_fixture.h"

namespace {

// A host that limits targets to [lo, hi], or answers one fixed value.
class mover : public sui::smove_effect {
public:
    // Answers the limited target through result: the fixed value when one is set, otherwise t
    // clamped into [lo, hi]. With hi 40, a target of 100 comes back as 40. Every call is counted
    // in clamps.
    void clamp_target(int t, int* result) override {
        ++clamps;
        if (fixed) {
            *result = *fixed;
            return;
        }
        *result = t < lo ? lo : (t > hi ? hi : t);
    }
    // The full int range by default, so a fresh mover limits nothing.
    int lo = std::numeric_limits<int>::min();
    int hi = std::numeric_limits<int>::max();
    // When set, this value wins over lo and hi for every target.
    std::optional<int> fixed;
    int clamps = 0;
};

// The limit a table row asks for, copied into its mover before the movement starts.
struct limit {
    int lo = std::numeric_limits<int>::min();
    int hi = std::numeric_limits<int>::max();
    std::optional<int> fixed;
};
const limit none{};
limit up_to(int hi) { return {std::numeric_limits<int>::min(), hi, {}}; }
limit down_to(int lo) { return {lo, std::numeric_limits<int>::max(), {}}; }
// Every target is answered with v; lo and hi are zero but are never read, because fixed is set.
limit always(int v) { return {0, 0, v}; }

// The fixture supplies the settable clock and the recording bridge used below.
class SmoveEffectTest : public sui_test::ui_fixture {};

TEST_F(SmoveEffectTest, SetUpTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 1/1024: exact in float, so the truncated offsets are exact too.
    constexpr float a_vat = 1.0f / 1024.0f;
    // One movement per row. lim and start_distance set up the mover, setup starts the movement,
    // and the other fields are what the mover must hold right after; at holds (ms after start,
    // offset) samples.
    struct Row {
        const char* what;
        limit lim;
        int start_distance;
        std::function<void(sui::smove_effect&)> setup;
        bool starts;
        int duration;
        float velocity, acceleration;
        bool uniform;
        // The recorded target can differ from where the motion ends: in the limited sat row it is
        // 50, while the offset at 1000 ms is still 100.
        int target;
        std::vector<std::pair<int, int>> at;  // (ms after start, offset)
    };
    using M = sui::smove_effect;
    // Worked numbers: by time, -300 in 600 ms gives -0.5 per ms and -150 at 300 ms, and a limit of
    // -200 cuts the duration to 200 / 0.5 = 400 ms. For vat, t - t * t / 2048 reaches 512 at 1024
    // ms; the limit 300 is first reached at t ≈ 365.08, so the duration becomes 365 and the offset
    // there truncates to 299. For sva limited, 0.0001 * t * t = 50 gives t ≈ 707.1.
    const Row rows[] = {
        // Uniform, by time.
        {"effect by time", none, 7, [](M& m) { m.move_effect(0, -300, 600); }, true, 600, -0.5f, 0, true, -300,
         {{0, 0}, {300, -150}, {600, -300}, {900, -300}}},
        {"effect by time, limited", down_to(-200), 0, [](M& m) { m.move_effect(0, -300, 600); }, true, 400, -0.5f,
         0, true, -300, {{300, -150}, {400, -200}, {600, -200}}},
        {"effect by time, limited to the start", up_to(0), 0, [](M& m) { m.move_effect(0, 100, 100); }, false, 100,
         1.0f, 0, true, 100, {}},
        // Uniform, by speed.
        {"effect by speed", none, 0, [](M& m) { m.move_effect(0, 100, 0, 0.5f); }, true, 200, 0.5f, 0, true, 100,
         {{100, 50}, {200, 100}}},
        {"effect by speed, limited", up_to(40), 0, [](M& m) { m.move_effect(0, 100, 0, 0.5f); }, true, 80, 0.5f, 0,
         true, 40, {{80, 40}}},
        {"effect shorter than 1 ms", none, 0, [](M& m) { m.move_effect(0, 100, 0, 200.0f); }, false, 0, 200.0f, 0,
         true, 0, {}},
        {"effect with speed 0", none, 0, [](M& m) { m.move_effect(0, 100, 0, 0.0f); }, false, 0, 0, 0, true, 0, {}},
        {"effect to the start", none, 0, [](M& m) { m.move_effect(5, 5, 100); }, false, 0, 0, 0, false, 0, {}},
        {"effect at NaN speed", none, 0, [nan](M& m) { m.move_effect(0, 100, 0, nan); }, false, 0, nan, 0, true, 0,
         {}},
        // From a given start to a given end.
        {"svt from rest", none, 0, [](M& m) { m.move_svt(0, 100, 0, 1000); }, true, 1000, 0, 0.0002f, false, 100,
         {{500, 25}, {1000, 100}}},
        {"svt limited", up_to(50), 0, [](M& m) { m.move_svt(0, 100, 0, 1000); }, true, 1000, 0, 0.0001f, false, 50,
         {{1000, 50}}},
        {"svt limited to the start", up_to(0), 0, [](M& m) { m.move_svt(0, 100, 0, 1000); }, false, 0, 0, 0, false,
         0, {}},
        {"svt in no time", none, 0, [](M& m) { m.move_svt(0, 100, 0, 0); }, false, 0, 0, 0, false, 0, {}},
        {"sat", none, 0, [](M& m) { m.move_sat(0, 100, -0.0002f, 1000); }, true, 1000, 0.2f, -0.0002f, false, 100,
         {{500, 75}, {1000, 100}}},
        {"sat limited records the target only", up_to(50), 0, [](M& m) { m.move_sat(0, 100, -0.0002f, 1000); },
         true, 1000, 0.2f, -0.0002f, false, 50, {{1000, 100}}},
        {"sva", none, 0, [](M& m) { m.move_sva(0, 100, 0, 0.0002f); }, true, 1000, 0, 0.0002f, false, 100,
         {{1000, 100}}},
        {"sva limited", up_to(50), 0, [](M& m) { m.move_sva(0, 100, 0, 0.0002f); }, true, 707, 0, 0.0002f, false,
         50, {{707, 49}}},
        {"sva stops on its first arrival", none, 0, [](M& m) { m.move_sva(0, -96, -1, 0.00390625f); }, true, 128,
         -1, 0.00390625f, false, -96, {{64, -56}, {128, -96}, {200, -96}}},
        {"sva without acceleration", none, 0, [](M& m) { m.move_sva(0, 100, 1, 0); }, false, 0, 0, 0, false, 0, {}},
        {"sva never arrives", none, 0, [](M& m) { m.move_sva(0, 100, -1, -0.01f); }, false, 0, 0, 0, false, 100,
         {}},
        // From the present offset.
        {"vat", none, 0, [](M& m) { m.move_vat(1, -a_vat, 1024); }, true, 1024, 1, -a_vat, false, 512,
         {{512, 384}, {1024, 512}}},
        {"vat limited: the first arrival", up_to(300), 0, [](M& m) { m.move_vat(1, -a_vat, 1024); }, true, 365, 1,
         -a_vat, false, 512, {{365, 299}}},
        {"vat limited to a point never reached", always(600), 0, [](M& m) { m.move_vat(1, -a_vat, 1024); }, false,
         1024, 1, -a_vat, false, 512, {}},
        {"vat limited to the start", up_to(0), 0, [](M& m) { m.move_vat(1, -a_vat, 1024); }, false, 1024, 1,
         -a_vat, false, 512, {}},
        {"vat in no time", none, 0, [](M& m) { m.move_vat(1, 0.001f, 0); }, false, 0, 0, 0, false, 0, {}},
        {"vvt", none, 0, [](M& m) { m.move_vvt(2, 0, 800); }, true, 800, 2, -0.0025f, false, 800,
         {{400, 600}, {800, 800}, {1000, 800}}},
        {"vvt from an offset", none, 100, [](M& m) { m.move_vvt(2, 0, 800); }, true, 800, 2, -0.0025f, false, 900,
         {{800, 900}}},
        {"vvt limited", up_to(500), 0, [](M& m) { m.move_vvt(2, 0, 800); }, true, 500, 2, -0.0025f, false, 800,
         {{500, 687}}},
        {"vvt back to the start", none, 0, [](M& m) { m.move_vvt(1, -1, 100); }, false, 100, 1, -0.02f, false, 0,
         {}},
        {"vvt at one velocity", none, 0, [](M& m) { m.move_vvt(1, 1, 100); }, false, 0, 0, 0, false, 0, {}},
        {"vvt at NaN velocity", none, 0, [nan](M& m) { m.move_vvt(nan, 0, 100); }, false, 100, nan, nan, false, 0,
         {}},
        {"vvt far beyond int saturates", none, 0, [](M& m) { m.move_vvt(1e30f, 0, 100); }, true, 100, 1e30f,
         -1e28f, false, std::numeric_limits<int>::max(), {{50, std::numeric_limits<int>::max()}}},
        {"vva", none, 0, [](M& m) { m.move_vva(2, 0, -0.0025f); }, true, 800, 2, -0.0025f, false, 800,
         {{800, 800}}},
        {"vva limited", up_to(500), 0, [](M& m) { m.move_vva(2, 0, -0.0025f); }, true, 500, 2, -0.0025f, false,
         800, {}},
        {"vva accelerating away", none, 0, [](M& m) { m.move_vva(2, 0, 0.0025f); }, false, 0, 0, 0, false, 0, {}},
        {"vva without acceleration", none, 0, [](M& m) { m.move_vva(2, 0, 0); }, false, 0, 0, 0, false, 0, {}},
    };
    // A fresh mover per row, so no movement or clamp count carries over from the row before.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        mover m;
        m.lo = r.lim.lo;
        m.hi = r.lim.hi;
        m.fixed = r.lim.fixed;
        // The present offset the movement starts from; the vvt row that starts from 100 expects a
        // target of 100 + 800 = 900.
        m.real_distance = r.start_distance;
        // A fixed start time, so start_time must be 5000 and each sample is read at 5000 plus its
        // ms.
        clock.set(5000);
        r.setup(m);
        EXPECT_EQ(m.is_move(), r.starts);
        EXPECT_EQ(m.duration, r.duration);
        EXPECT_EQ(m.uniform, r.uniform);
        EXPECT_EQ(m.target, r.target);
        // NaN never compares equal or near, so the NaN rows check only that the field is NaN too.
        if (std::isnan(r.velocity)) {
            EXPECT_TRUE(std::isnan(m.velocity));
        } else {
            // The tolerance scales with the expected value, so an expected 0 must match exactly.
            EXPECT_NEAR(m.velocity, r.velocity, std::fabs(r.velocity) * 1e-5f);
        }
        if (std::isnan(r.acceleration)) {
            EXPECT_TRUE(std::isnan(m.acceleration));
        } else {
            EXPECT_NEAR(m.acceleration, r.acceleration, std::fabs(r.acceleration) * 1e-5f);
        }
        // Rows that do not start have no motion to sample, so only their set-up fields are
        // checked.
        if (!r.starts) continue;
        EXPECT_EQ(m.start_time, 5000u);
        for (const auto& [ms, offset] : r.at) {
            EXPECT_EQ(m.offset_at(5000 + ms), offset) << "at " << ms << " ms";
            // A movement counts as ended from its duration onward, as the 900 ms sample of the
            // by-time row shows, with the offset held at -300.
            EXPECT_EQ(m.ended_at(5000 + ms), ms >= r.duration) << "at " << ms << " ms";
        }
    }
}

// A new movement replaces the running one from the present offset; stop_move
// ends it without a script.
TEST_F(SmoveEffectTest, ReplaceAndStop) {
    auto host = clib::ref_ptr<sui_test::test_widget>::adopt(sui_test::test_widget::make(10, 10));
    mover m;
    m.set_move_end_script("lst.on_end");
    clock.set(1000);
    // At 1300 ms the offset is -150, halfway through the 600 ms move. Copying it into
    // real_distance makes the vvt move start there, so its target is -150 + 800 = 650.
    m.move_effect(0, -300, 600);
    m.real_distance = m.offset_at(1300);
    clock.set(1300);
    m.move_vvt(2, 0, 800);
    EXPECT_TRUE(m.is_move());
    EXPECT_EQ(m.start_offset, -150);
    EXPECT_EQ(m.target, 650);
    EXPECT_FALSE(m.uniform);
    // Ends the movement without running the move-end script, so the bridge stays empty even though
    // a script name is set.
    m.stop_move();
    EXPECT_FALSE(m.is_move());
    EXPECT_TRUE(bridge.calls.empty());
}

TEST_F(SmoveEffectTest, MoveEndScript) {
    auto host = clib::ref_ptr<sui_test::test_widget>::adopt(sui_test::test_widget::make(10, 10));
    mover m;
    // Only a call that has both a script name and a host reaches the bridge. No name yet, a null
    // host and a cleared name each record nothing, so the summary holds one call, with the host's
    // id.
    m.call_move_end(host.get());  // no name yet
    m.set_move_end_script("lst.on_end");
    m.call_move_end(nullptr);
    m.call_move_end(host.get());
    m.set_move_end_script(nullptr);
    m.call_move_end(host.get());
    ASSERT_EQ(bridge.summary(), "move_end:lst.on_end");
    EXPECT_EQ(bridge.calls[0].id, host->get_id());
}

}  // namespace
