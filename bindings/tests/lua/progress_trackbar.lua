-- sprogress and strackbar as the scripts see them, over the headless UI
-- scene (64 x 64; frame(ms) advances the UI clock, updates and draws;
-- pixel(x, y) reads the last frame back).
local mgr = smanager.smanager_get_instance()
local INT_MAX, INT_MIN = 2147483647, -2147483648

local makers = {
    { "sprogress", function() return sprogress.create_sprogress() end, 4 },
    { "strackbar", function() return strackbar.create_strackbar() end, 14 },
}

local function rect(w, h, argb)
    local r = srectangle.create_srectangle()
    r:set_width_height(w, h)
    r:set_fill_color(argb)
    return r
end

-- A bar of w x h whose picture (frame 0) is one red rectangle of its size.
local function bar_with_picture(make, w, h)
    local b = make()
    b:set_width_height(w, h)
    b:add(0, rect(w, h, 0xFFFF0000))
    return b
end

local function state(b) return { b:get_min(), b:get_max(), b:get_cur_value() } end

local function check_state(b, expected, label)
    local s = state(b)
    check_eq(s[1], expected[1], label .. ": minimum")
    check_eq(s[2], expected[2], label .. ": maximum")
    check_eq(s[3], expected[3], label .. ": value")
end

local RED, GREEN, BLACK = "255 0 0", "0 255 0", "0 0 0"

test("create functions, classes and new bars", function()
    for _, m in ipairs(makers) do
        local name, make, code = m[1], m[2], m[3]
        local b = make()
        check_eq(swig_type(b), "sui::" .. name .. " *")
        check_eq(b:get_type(), code, name)
        check_eq(b:get_ref_count(), 1, name .. ": the handle's first reference")
        check_state(b, { 0, 100, 0 }, name .. " new")
        check_eq(b:get_frame_count(), 0, name .. ": a component's method")
        check_eq(b:get_x(), 0, name .. ": a widget's method")
        check_error(function() return _G[name]["create_" .. name](1) end,
            "Error in create_" .. name .. " expected 0..0 args, got 1")
        check_eq(_G[name].sui_type_progress, nil, name .. ": no constants in the module")
    end
    -- Found by path, each bar comes as its own class.
    local parent = scomponent.create_scomponent()
    for _, m in ipairs(makers) do
        local b = m[2]()
        b:set_name(m[1])
        parent:add(0, b)
        local found = sbase.find(parent, m[1])
        check_eq(swig_type(found), "sui::" .. m[1] .. " *")
        check(swig_equals(found, b), m[1] .. " found")
    end
end)

test("values and ranges", function()
    -- { method, arguments, minimum, maximum, value after the call }
    local steps = {
        { "change_value", { 150 }, 0, 100, 100 },
        { "change_value", { -5 }, 0, 100, 0 },
        { "change_value", { 80 }, 0, 100, 80 },
        { "add_value", { 30 }, 0, 100, 100 },
        { "add_value", { -45 }, 0, 100, 55 },
        { "change_value", { 2.7 }, 0, 100, 2 },
        { "change_value", { "7" }, 0, 100, 7 },
        { "add_value", { "3" }, 0, 100, 10 },
        { "change_value", { 2 ^ 40 }, 0, 100, 100 },
        { "add_value", { INT_MAX }, 0, 100, 100 },
        { "set_min_max", { 10, 5 }, 5, 10, 5 },
        { "change_value", { 9 }, 5, 10, 9 },
        { "set_min_max", { 5, 10 }, 5, 10, 5 },
        { "set_min_max", { -10, 10 }, -10, 10, -10 },
        { "change_value", { -2.9 }, -10, 10, -2 },
        { "add_value", { INT_MIN }, -10, 10, -10 },
        { "change_value", { -2 ^ 40 }, -10, 10, -10 },
        { "set_min_max", { 7, 7 }, 7, 7, 7 },
        { "change_value", { 9 }, 7, 7, 7 },
        { "set_offset", { 3, 4 }, 7, 7, 7 },
    }
    for _, m in ipairs(makers) do
        local b = m[2]()
        for _, s in ipairs(steps) do
            local label = string.format("%s:%s(%s)", m[1], s[1], table.concat(s[2], ", "))
            check_eq(select("#", b[s[1]](b, unpack(s[2]))), 0, label .. " returns nothing")
            check_state(b, { s[3], s[4], s[5] }, label)
        end
    end
end)

test("argument errors change nothing", function()
    local p, t = sprogress.create_sprogress(), strackbar.create_strackbar()
    local other = scomponent.create_scomponent()
    local track = rect(4, 4, 0xFF00FF00)
    for _, b in ipairs({ p, t }) do
        b:set_min_max(0, 50)
        b:change_value(20)
    end
    p:set_track(track)
    local errors = {
        { function() p:set_show_mirror(1) end,
            "Error in sui::sprogress::set_show_mirror (arg 2), expected 'bool' got 'number'" },
        { function() t:set_show_mirror(nil) end,
            "Error in sui::sprogress::set_show_mirror (arg 2), expected 'bool' got 'nil'" },
        { function() p:change_value() end, "Error in sui::sprogress::change_value expected 2..2 args, got 1" },
        { function() t:change_value(1, 2) end, "Error in sui::sprogress::change_value expected 2..2 args, got 3" },
        { function() p:change_value("x") end,
            "Error in sui::sprogress::change_value (arg 2), expected 'int' got 'string'" },
        { function() p:add_value({}) end, "Error in sui::sprogress::add_value (arg 2), expected 'int' got 'table'" },
        { function() t:set_min_max(1) end, "Error in sui::sprogress::set_min_max expected 3..3 args, got 2" },
        { function() t:set_min_max(1, true) end,
            "Error in sui::sprogress::set_min_max (arg 3), expected 'int' got 'boolean'" },
        { function() p:set_offset(1) end, "Error in sui::sprogress::set_offset expected 3..3 args, got 2" },
        { function() p:get_min(1) end, "Error in sui::sprogress::get_min expected 1..1 args, got 2" },
        { function() p:get_cur_value(nil) end, "Error in sui::sprogress::get_cur_value expected 1..1 args, got 2" },
        { function() p:set_track(5) end,
            "Error in sui::sprogress::set_track (arg 2), expected 'sui::sbase *' got 'number'" },
        { function() p:set_track() end, "Error in sui::sprogress::set_track expected 2..2 args, got 1" },
        { function() p.change_value(other, 5) end,
            "Error in sprogress_change_value (arg 1), expected 'sui::sprogress *' got 'sui::scomponent *'" },
        { function() p.set_track(track, track) end,
            "Error in sprogress_set_track (arg 1), expected 'sui::sprogress *' got 'sui::srectangle *'" },
        { function() p.get_max({}) end,
            "Error in sui::sprogress::get_max (arg 1), expected 'sui::sprogress *' got 'table'" },
    }
    for _, e in ipairs(errors) do
        check_error(e[1], e[2])
        check_state(p, { 0, 50, 20 }, e[2] .. ": nothing changed")
        check_state(t, { 0, 50, 20 }, e[2] .. ": nothing changed")
        check(swig_equals(track:get_parent(), p), e[2] .. ": the track stays")
        check_eq(track:get_ref_count(), 2, e[2] .. ": the track's references")
    end
    check_eq(other:get_ref_count(), 1, "the other component gained nothing")
    -- A track bar handle is a progress bar where one is expected.
    p.change_value(t, 30)
    check_eq(t:get_cur_value(), 30)
end)

test("the fill is (value - minimum) / (maximum - minimum) of the width", function()
    -- A 40 x 10 bar at (4, 4): columns 4 to 43 on the screen.
    -- { minimum, maximum, value, mirrored, red columns, black columns }
    local cases = {
        { 0, 100, 50, false, { 5, 22 }, { 26, 42 } },
        { 10, 20, 15, false, { 5, 22 }, { 26, 42 } },
        { 10, 20, 15, true, { 26, 42 }, { 5, 22 } },
        { 10, 20, 10, false, {}, { 5, 22, 42 } },
        { 10, 20, 20, false, { 5, 22, 42 }, {} },
        { 100, 200, 125, false, { 5, 12 }, { 16, 42 } },
        { 100, 200, 125, true, { 35, 42 }, { 5, 30 } },
        { -50, 50, 0, false, { 5, 22 }, { 26, 42 } },
        { 7, 7, 7, false, {}, { 5, 22, 42 } },
    }
    local b = bar_with_picture(makers[1][2], 40, 10)
    for _, c in ipairs(cases) do
        b:set_min_max(c[1], c[2])
        b:change_value(c[3])
        b:set_show_mirror(c[4])
        local label = string.format("%d..%d at %d%s", c[1], c[2], c[3], c[4] and " mirrored" or "")
        drawn(b, 4, 4, function()
            for _, x in ipairs(c[5]) do check_eq(rgb(x, 8), RED, label .. ", column " .. x) end
            for _, x in ipairs(c[6]) do check_eq(rgb(x, 8), BLACK, label .. ", column " .. x) end
        end)
    end
    -- A track bar draws its picture whole.
    local t = bar_with_picture(makers[2][2], 40, 10)
    t:set_min_max(10, 20)
    drawn(t, 4, 4, function()
        check_eq(rgb(5, 8), RED, "track bar at its minimum")
        check_eq(rgb(42, 8), RED, "track bar at its minimum")
    end)
end)

test("the track sits where the value says", function()
    -- A 40 x 10 bar at (4, 4) with a 4 x 6 green track, range 10 to 20.
    -- A progress bar puts its track at the end of the fill plus the offset;
    -- a track bar moves it over the bar less the track (36) on a change of
    -- value.
    -- { maker, value, offset x, offset y, green pixels, pixels not green }
    local cases = {
        { 1, 15, 0, 0, { { 25, 6 } }, { { 23, 6 }, { 29, 6 } } },
        { 1, 15, 3, 2, { { 28, 8 } }, { { 26, 8 }, { 28, 5 } } },
        { 1, 20, -4, 0, { { 41, 6 } }, { { 39, 6 } } },
        { 2, 15, 0, 0, { { 23, 6 } }, { { 21, 6 }, { 27, 6 } } },
        { 2, 10, 0, 0, { { 5, 6 } }, { { 9, 6 } } },
        { 2, 20, 0, 0, { { 42, 6 } }, { { 38, 6 } } },
        { 2, 15, 2, 3, { { 25, 9 } }, { { 23, 9 }, { 25, 6 } } },
    }
    for _, c in ipairs(cases) do
        local label = string.format("%s at %d, offset %d %d", makers[c[1]][1], c[2], c[3], c[4])
        local b = bar_with_picture(makers[c[1]][2], 40, 10)
        local track = rect(4, 6, 0xFF00FF00)
        b:set_track(track)
        b:set_min_max(10, 20)
        b:set_offset(c[3], c[4])
        b:change_value(c[2])
        drawn(b, 4, 4, function()
            for _, p in ipairs(c[5]) do check_eq(rgb(p[1], p[2]), GREEN, label .. " at " .. p[1] .. "," .. p[2]) end
            for _, p in ipairs(c[6]) do
                check(rgb(p[1], p[2]) ~= GREEN, label .. ": no track at " .. p[1] .. "," .. p[2])
            end
        end)
    end
end)

-- A progress bar puts its track at the end of the fill plus the offset:
-- with an offset at the end of int's range the place saturates.
test("a progress bar's track with an offset at the end of int's range", function()
    for _, c in ipairs({ { INT_MAX, INT_MAX }, { INT_MIN, INT_MIN + 40 } }) do
        local b = bar_with_picture(makers[1][2], 40, 10)
        local track = rect(4, 6, 0xFF00FF00)
        b:set_track(track)
        b:set_min_max(10, 20)
        b:set_offset(c[1], 0)
        b:change_value(20)
        drawn(b, 4, 4, function() end)
        check_eq(track:get_x(), c[2], "offset " .. c[1])
    end
end)

-- The span is the bar less the track as scaled: a track scaled far below
-- zero makes it as large as a float goes, and the track's place saturates.
test("a track bar with a track scaled out of range", function()
    local b = strackbar.create_strackbar()
    b:set_width_height(40, 10)
    local track = rect(4, 6, 0xFF00FF00)
    b:set_track(track)
    b:set_min_max(10, 20)
    for _, c in ipairs({ { -1e38, 15, INT_MAX }, { -1 / 0, 15, INT_MAX }, { -1e38, 10, 0 } }) do
        track:set_scale(c[1], 1)
        b:change_value(c[2])
        check_eq(track:get_x(), c[3], "scale " .. tostring(c[1]) .. ", value " .. c[2])
    end
end)

test("set_track holds one reference and nil gives it back", function()
    for _, m in ipairs(makers) do
        local a, b = m[2](), m[2]()
        local track = rect(4, 4, 0xFF00FF00)
        check_eq(select("#", a:set_track(track)), 0, m[1] .. ": set_track returns nothing")
        check_eq(track:get_ref_count(), 2, m[1] .. ": the handle and the bar")
        check(swig_equals(track:get_parent(), a), m[1] .. ": the bar is the parent")
        a:set_track(track)
        check_eq(track:get_ref_count(), 2, m[1] .. ": the same track again")
        b:set_track(track)
        check(swig_equals(track:get_parent(), b), m[1] .. ": moved to the other bar")
        check_eq(track:get_ref_count(), 2, m[1] .. ": the first bar let go")
        b:set_track(nil)
        check_eq(track:get_parent(), nil, m[1] .. ": no parent after nil")
        check_eq(track:get_ref_count(), 1, m[1] .. ": set_track(nil) gave the reference back")
        b:set_track(nil)
        check_eq(track:get_ref_count(), 1, m[1] .. ": nil on a bar without a track")

        -- The bar keeps a track whose handles are gone.
        local kept = push_again(track)
        a:set_track(track)
        track = nil
        full_gc()
        check_eq(kept:get_ref_count(), 2, m[1] .. ": the bar's and the kept handle's")
        a:set_track(nil)
        check_eq(kept:get_ref_count(), 1, m[1] .. ": given back after collection")
        -- A bar collected with its track lets go of it.
        a:set_track(kept)
        a, b = nil, nil
        full_gc()
        check_eq(kept:get_ref_count(), 1, m[1] .. ": the collected bar gave its reference back")
        check_eq(kept:get_parent(), nil, m[1] .. ": and left no parent")
        -- A track with no handle left goes with its bar.
        local c = m[2]()
        c:set_track(rect(4, 4, 0xFF00FF00))
        full_gc()
        c = nil
        full_gc()
    end
end)

test("a bar never takes itself or an ancestor as its track", function()
    for _, m in ipairs(makers) do
        local outer, middle = scomponent.create_scomponent(), scomponent.create_scomponent()
        local b = bar_with_picture(m[2], 20, 10)
        outer:add(0, middle)
        middle:add(0, b)
        local track = rect(4, 4, 0xFF00FF00)
        b:set_track(track)
        b:change_value(50)
        for name, w in pairs({ itself = b, parent = middle, grandparent = outer }) do
            local label = m[1] .. ", " .. name
            local before = w:get_ref_count()
            b:set_track(w)
            check_eq(w:get_ref_count(), before, label .. ": references")
            check(swig_equals(track:get_parent(), b), label .. ": the old track stays")
            check_eq(track:get_ref_count(), 2, label .. ": the old track's references")
        end
        check(swig_equals(b:get_parent(), middle), m[1] .. ": the bar stays where it was")
        check(swig_equals(middle:get_parent(), outer), m[1] .. ": and so does its parent")
        -- The next frames draw and end.
        mgr:show_sui(outer)
        frame()
        frame()
        mgr:hide_sui(outer)
        frame()
    end
end)

test("start_run and stop_run answer true, shown or not", function()
    for _, m in ipairs(makers) do
        local b = bar_with_picture(m[2], 20, 10)
        b:set_track(rect(4, 4, 0xFF00FF00))
        check_eq(b:start_run(), true, m[1] .. ": start_run on a hidden bar")
        check_eq(b:stop_run(), true, m[1] .. ": stop_run on a hidden bar")
        mgr:show_sui(b)
        frame()
        check_eq(b:start_run(), true, m[1] .. ": start_run shown")
        check_eq(b:stop_run(), true, m[1] .. ": stop_run shown")
        mgr:hide_sui(b)
        frame()
    end
end)

test("dragging the track changes the value and calls the bar's functions", function()
    -- A 40 x 10 track bar at (4, 20), range 0 to 36, a 4 x 10 track: the
    -- track's x on the bar is the value.
    local b = bar_with_picture(makers[2][2], 40, 10)
    b:set_position(4, 20)
    b:set_touch_event(true)
    local track = rect(4, 10, 0xFF00FF00)
    track:set_touch_event(true)
    b:set_track(track)
    b:set_min_max(0, 36)
    b:change_value(10)
    local moves, ends = 0, {}
    function on_bar_move() moves = moves + 1 end
    function on_bar_end(event) ends[#ends + 1] = event end
    b:set_script_move("on_bar_move")
    b:set_script_end("on_bar_end")
    mgr:show_sui(b)
    frame()
    check_eq(rgb(16, 25), GREEN, "the track at 10")
    touch("begin", 1, 16, 25)
    touch("move", 1, 26, 25)
    frame()
    check_eq(b:get_cur_value(), 20, "the value follows the track")
    check(moves >= 1, "the move function was called")
    touch("move", 1, 66, 25)
    check_eq(b:get_cur_value(), 20, "a move off the bar leaves the value")
    touch("end", 1, 26, 25)
    frame()
    check_eq(#ends, 1, "the end function once")
    check_eq(ends[1].id, b:get_pid(), "with the bar's id")
    check_eq(rgb(26, 25), GREEN, "the track drawn at 20")
    on_bar_move, on_bar_end = nil, nil
    mgr:hide_sui(b)
    frame()
end)
