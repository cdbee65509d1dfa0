-- sanimation: parts, 16-bit ids, frames, intervals, the spare-state and
-- bounds natives, and the loaded and loop-end functions through the bridge.
local A, B = "ani/a.sad", "ani/b.sad"

-- A shown, playing animation with a.sad as part 1 in state 1, frame 0.
local function shown()
    local a = sanimation.create_sanimation()
    a:set_position(10, 10)
    a:set_curr_state(1, false)
    a:set_curr_frame(0)
    a:load_file_ex(A, 1, -1, true)
    a:play()
    a:show()
    frame(1)
    return a
end

test("a new animation and its parts", function()
    local a = sanimation.create_sanimation()
    check_eq(swig_type(a), "sui::sanimation *")
    check_eq(a:get_type(), sbase.sui_type_animation)
    check_eq(a:get_type_count(), 0)
    check_eq(a:get_res_count(), 0)
    check_eq(a:is_stop(), true)
    a:load_file_ex(A, 1, -1, true)
    check_eq(a:get_type_count(), 1)
    check_eq(a:get_res_count(), 1)
    check_eq(a:is_contain_type(1), true)
    check_eq(a:get_state_count(1), 3)
    check_eq(a:get_frame_count(1, 1), 2)
    check_eq(a:get_frame_count(1, 7), 3)
    check_eq(a:get_play_total_time(1, 1), 200)
    check_eq(a:get_play_total_time(7), 30, "state-only form")
    check_eq(sanimation.get_play_total_time(A, 2), 50, "module function")
    check_eq(sanimation.get_play_total_time(nil, 2), 0)
    check_eq(sanimation.get_interval_time(A, 7, 1), 30, "interval times the frame's count")
    check_eq(a:get_interval_time(1, 7, 1), 30)
    check_eq(a:get_interval_time(7, 257), 30, "frame cut to 8 bits")
    check_eq(sanimation.get_interval_time("ani/none.sad", 1, 0), 0)
    -- Unknown parts give the neutral values.
    check_eq(a:get_curr_state(9), 65535, "state of an unknown part")
    check_eq(a:get_frame_count(9), -1, "frames of an unknown part")
    check_eq(a:get_frame_count(9, 1), -1)
    check_eq(a:get_frame_count(1, 99), -1, "unknown state")
    check_eq(a:get_curr_frame(9), 0)
    check_eq(a:get_ani_offset_y(9), 0)
    check_eq(a:get_stop_by(9), false)
    check_eq(a:get_state_count(9), 0)
    -- Refused loads change nothing.
    a:load_file_ex(nil, 2, -1, true)
    a:load_file_ex(A, 3, -1, true)
    check_eq(a:get_type_count(), 1, "nil and a file already used")
    a:remove_part(1)
    check_eq(a:get_type_count(), 0)
    check_eq(a:get_res_count(), 0)
end)

test("ids cut to 16 bits; frames to their signed byte; intervals", function()
    local a = sanimation.create_sanimation()
    a:load_file_ex(A, 65537, -1, true)
    check_eq(a:is_contain_type(1), true, "65537 is part 1")
    a:set_curr_interval(65538, 100)
    check_eq(a:get_curr_interval(2), 100, "state 65538 is 2")
    a:set_curr_interval(2, 200)
    check_eq(a:get_curr_interval(2), 100, "the first override stays")
    a:clear_curr_interval(2)
    check_eq(a:get_curr_interval(2), 65535, "none")
    local frames = { { 200, -56 }, { 127, 127 }, { -1, -1 }, { 256, 0 }, { 2.9, 2 } }
    for _, f in ipairs(frames) do
        a:set_curr_frame(f[1])
        check_eq(a:get_curr_frame(), f[2], "frame " .. f[1])
    end
    check_error(function() a:set_curr_interval(-1, 5) end, "number must not be negative")
    check_error(function() a:set_curr_state(1, 2) end,
        "Wrong arguments for overloaded function 'sanimation_set_curr_state'\n" ..
        "  Possible C/C++ prototypes are:\n" ..
        "    sui::sanimation::set_curr_state(unsigned short,bool)\n" ..
        "    sui::sanimation::set_curr_state(unsigned short,unsigned short,bool)\n")
    check_error(function() a:get_curr_state(1, 2, 3) end,
        "Wrong arguments for overloaded function 'sanimation_get_curr_state'\n" ..
        "  Possible C/C++ prototypes are:\n" ..
        "    sui::sanimation::get_curr_state()\n" ..
        "    sui::sanimation::get_curr_state(unsigned short)\n")
end)

test("the spare state map", function()
    local a = sanimation.create_sanimation()
    sanimation.set_spare_state_map(a, { [65536] = 70000, ["5"] = 2.9, [3] = 1, x = "y" })
    local map = sanimation.get_spare_state_map(a)
    local expected = { [0] = 4464, [5] = 2, [3] = 1 }
    local n = 0
    for k, v in pairs(map) do
        n = n + 1
        if k ~= 0 or v ~= 4464 then check_eq(v, expected[k], "substitute of " .. k) end
    end
    check_eq(n, 3, "entries (the text key counts as 0, the first 0 stays)")
    check_eq(a:get_spare_map_size(), 3)
    -- A repeated key keeps the first: 1 (array part) comes before 65537.
    sanimation.set_spare_state_map(a, { [1] = 5, [65537] = 6 })
    check_eq(sanimation.get_spare_state_map(a)[1], 5, "repeated key")
    check_eq(a:get_spare_map_size(), 1)
    sanimation.set_spare_state_map(a, {})
    check_eq(next(sanimation.get_spare_state_map(a)), nil, "emptied")
    -- A part lacking state 3 shows its substitute 1.
    sanimation.set_spare_state_map(a, { [3] = 1 })
    a:load_file_ex(A, 1, -1, true)
    a:set_curr_state(3, false)
    a:update_view()
    check_eq(a:get_frame_count(1), 2, "the part shows state 1")
    check_eq(sanimation.get_spare_state_map(nil), nil, "nil animation")
    check_eq(select("#", sanimation.set_spare_state_map(nil, {})), 0)
end)

test("the natives' argument errors change nothing", function()
    local a = sanimation.create_sanimation()
    sanimation.set_spare_state_map(a, { [3] = 1 })
    local label = slabel.create_slabel()
    local natives = {
        { "set_spare_state_map", 2 }, { "get_spare_state_map", 1 }, { "get_bounds_by_anchor", 1 },
        { "get_bounds_by_anchor2", 2 }, { "get_view_height_by_anchor2", 2 },
    }
    for _, n in ipairs(natives) do
        local name, count = n[1], n[2]
        local f = sanimation[name]
        check_error(function() f(a, {}, 1) end,
            string.format("Error in %s expected %d..%d args, got 3", name, count, count), name)
        local args = { label, {} }
        check_error(function() f(unpack(args, 1, count)) end,
            "Error in " .. name .. " (arg 1), expected 'sui::sanimation *' got 'sui::slabel *'", name)
        check_error(function() f(unpack({ 5, {} }, 1, count)) end,
            "Error in " .. name .. " (arg 1), expected 'sui::sanimation *' got 'number'", name)
        if count == 2 then
            for _, bad in ipairs({ { 5, "number" }, { "x", "string" }, { nil, "nil" } }) do
                check_error(function() f(a, bad[1]) end,
                    "Error in " .. name .. " (arg 2), expected 'table' got '" .. bad[2] .. "'", name)
                check_error(function() f(nil, bad[1]) end,
                    "Error in " .. name .. " (arg 2), expected 'table' got '" .. bad[2] .. "'", name .. " nil")
            end
        end
    end
    check_eq(a:get_spare_map_size(), 1, "map unchanged")
end)

test("bounds of what is shown", function()
    local empty = sanimation.create_sanimation()
    local x, y, w, h = sanimation.get_bounds_by_anchor(empty)
    check(x == 0 and y == 0 and w == 0 and h == 0, "no part: 0, 0, 0, 0")
    check_eq(empty:get_view_height_by_anchor(), 0)
    check_eq(select("#", sanimation.get_bounds_by_anchor(nil)), 0, "nil animation")
    check_eq(select("#", sanimation.get_bounds_by_anchor2(nil, {})), 0)
    check_eq(select("#", sanimation.get_view_height_by_anchor2(nil, {})), 0)

    local a = shown()
    x, y, w, h = sanimation.get_bounds_by_anchor(a)
    check_eq(w, 24, "two blocks 8 apart")
    check_eq(h, 16)
    local cases = { { { 1 }, { x, y, w, h } }, { { 1, 99 }, { x, y, w, h } }, { { 99 }, { 0, 0, 0, 0 } },
        { {}, { 0, 0, 0, 0 } }, { { 65537 }, { x, y, w, h } } }
    for i, c in ipairs(cases) do
        local got = { sanimation.get_bounds_by_anchor2(a, c[1]) }
        for k = 1, 4 do check_eq(got[k], c[2][k], "case " .. i .. " [" .. k .. "]") end
    end
    check_eq(sanimation.get_view_height_by_anchor2(a, { 1 }), a:get_view_height_by_anchor(), "height by anchor")
    check_eq(sanimation.get_view_height_by_anchor2(a, {}), 0)
    check_eq(a:get_view_width(), 24)
end)

test("loaded and loop-end functions through the bridge", function()
    local a = shown()
    local loaded, loops = {}, {}
    function on_loaded(id, value) loaded[#loaded + 1] = { id, value } end
    function on_loop(id, part) loops[#loops + 1] = { id, part } end
    a:set_script_loaded("on_loaded")
    a:load_async_ex(B, 2, -1, true)
    check_eq(a:get_type_count(), 2)
    check_eq(a:get_res_count(), 1, "waits for load_async_start")
    a:load_async_start()
    check(ani_pump(function() return #loaded > 0 end), "loaded function called")
    check_eq(#loaded, 1)
    check_eq(loaded[1][1], a:get_pid(), "the widget's id")
    check_eq(a:get_res_count(), 2)

    a:set_script_ani_loop_end("on_loop")
    a:set_loopcount(1, 2, true)
    for _ = 1, 40 do
        if #loops >= 2 then break end
        frame(50)
    end
    check_eq(#loops, 2, "reported at the end of both cycles")
    check_eq(loops[1][1], a:get_pid())
    check_eq(loops[1][2], 1, "part id")
    check_eq(a:get_res_count(), 1, "removed after the second cycle")
    for _ = 1, 10 do frame(50) end
    check_eq(#loops, 2, "a part counting -1 is never reported")
    a:set_script_ani_loop_end(nil)
    a:set_loopcount(2, 1, false)
    for _ = 1, 10 do frame(50) end
    check_eq(#loops, 2, "nil name: nothing called at loop end")
end)

test("attached widgets hold one reference each", function()
    local a = sanimation.create_sanimation()
    local w = make_widget(16, 10, 10)
    a:add(0, w)
    a:add(5, w)
    check_eq(w:get_ref_count(), 2, "the handle's and the animation's")
    a:remove_child(w)
    check_eq(w:get_ref_count(), 1)
    a:remove_child(w)
    a:remove_child(nil)
    a:add(0, nil)
    check_eq(w:get_ref_count(), 1, "nothing more")
end)

-- A shown animation placed at the ends of int's range keeps its place and
-- its extent: its bounds saturate instead of overflowing.
test("positions at the ends of int's range", function()
    local a = shown()
    local w, h = a:get_view_width(), a:get_view_height()
    check(w > 0 and h > 0, "a shown animation has an extent")
    for _, p in ipairs({ { 2147483647, 2147483647 }, { -2147483648, -2147483648 }, { 2147483647, -2147483648 } }) do
        a:set_position(p[1], p[2])
        frame(1)
        check_eq(a:get_x() .. "," .. a:get_y(), p[1] .. "," .. p[2], "position")
        check_eq(a:get_view_width() .. "," .. a:get_view_height(), w .. "," .. h, "extent at " .. p[1] .. "," .. p[2])
    end
    a:hide()
    frame(1)
end)
