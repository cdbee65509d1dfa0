-- sflop and sconveyor as the scripts see them, over the headless UI scene.
local mgr = smanager.smanager_get_instance()

local function leaf(w)
    local r = srectangle.create_srectangle()
    r:set_width_height(w or 10, 10)
    return r
end

test("a new flop and its layout values", function()
    local f = sflop.create_sflop()
    check_eq(swig_type(f), "sui::sflop *")
    check_eq(f:get_type(), 17)
    check_eq(f:get_ref_count(), 1)
    for _, get in ipairs({ "get_interval_x", "get_interval_y", "get_interval_scale_x", "get_interval_scale_y" }) do
        check_eq(f[get](f), 0, get)
    end
    local cases = {
        { "set_interval_x", "get_interval_x", 12.9, 12 }, { "set_interval_x", "get_interval_x", -3.5, -3 },
        { "set_interval_y", "get_interval_y", "7", 7 },
        { "set_interval_scale_x", "get_interval_scale_x", 0.75, 0.75 },
        { "set_interval_scale_y", "get_interval_scale_y", 0.125, 0.125 },
    }
    for _, c in ipairs(cases) do
        f[c[1]](f, c[3])
        check_eq(f[c[2]](f), c[4], c[1] .. "(" .. c[3] .. ")")
    end
    f:set_interval_scale(0.25, 0.5)
    check_eq(f:get_interval_scale_x(), 0.25)
    check_eq(f:get_interval_scale_y(), 0.5)
    check_eq(f:get_frame_count(), 0, "a component's methods")
    check_error(function() sflop.create_sflop(1) end, "Error in create_sflop expected 0..0 args, got 1")
end)

-- The default window shows the items at stepped scales side by side: a
-- spacing and scales far out of range put them at the ends of int's range.
test("a flop's layout with numbers out of range", function()
    local f = sflop.create_sflop()
    local items = { leaf(), leaf(), leaf() }
    for _, w in ipairs(items) do f:insert(w) end
    local cases = {
        { 2, 0, { "0,0", "12,0", "24,0" } },
        { 2147483647, 1e30, { "0,2147483647", "2147483647,0", "2147483647,2147483647" } },
        { -2147483648, -1e30, { "0,-2147483648", "-2147483638,0", "-2147483648,-2147483648" } },
    }
    for _, c in ipairs(cases) do
        f:set_interval_x(c[1])
        f:set_interval_scale(c[2], c[2])
        f:remove(items[1])  -- a change of the items lays the window out again
        f:insert(items[1], 0)
        mgr:show_sui(f)
        frame()
        for i, w in ipairs(items) do
            check_eq(w:get_x() .. "," .. w:get_y(), c[3][i], "item " .. i .. " at spacing " .. c[1])
        end
        mgr:hide_sui(f)
        frame()
    end
end)

test("flop insert and remove by widget, nil and number", function()
    local f = sflop.create_sflop()
    local a, b, c, d = leaf(), leaf(), leaf(), leaf()
    check_eq(f:insert(nil), false, "insert nil")
    check_eq(f:insert(a), true)
    check_eq(f:insert(b, 0), true)
    check_eq(f:insert(c, 1), true)
    check_eq(a:get_ref_count(), 2, "the flop holds one")
    check_eq(f:insert(d, 100), true, "past the end appends")
    -- The list is b, c, a, d: index 3 is d.
    check_eq(f:remove(3), true)
    check_eq(d:get_ref_count(), 1, "d was fourth")
    local cases = {
        { function() return f:remove(nil) end, true, "nil" },
        { function() return f:remove(7) end, true, "an index past the end" },
        { function() return f:remove(a:get_pid()) end, true, "the number get_pid gives is an index" },
        { function() return f:remove(d) end, false, "a widget not inserted" },
        { function() return f:remove("9") end, true, "a numeric text is an index" },
    }
    for _, case in ipairs(cases) do
        check_eq(case[1](), case[2], case[3])
        check_eq(a:get_ref_count() + b:get_ref_count() + c:get_ref_count(), 6, case[3] .. ": nothing changed")
    end
    check_eq(f:insert(a), true, "twice")
    check_eq(a:get_ref_count(), 3, "held twice")
    check_eq(f:remove(a), true)
    check_eq(a:get_ref_count(), 2, "one remove takes the first entry only")
    check_eq(f:remove_all(), true)
    check_eq(a:get_ref_count() + b:get_ref_count() + c:get_ref_count(), 3, "remove_all gives all back")

    check_error(function() f:insert({}) end,
        "Wrong arguments for overloaded function 'sflop_insert'\n" ..
        "  Possible C/C++ prototypes are:\n" ..
        "    sui::sflop::insert(sui::sbase *)\n" ..
        "    sui::sflop::insert(sui::sbase *,unsigned int)\n")
    check_error(function() f:remove("x") end,
        "Wrong arguments for overloaded function 'sflop_remove'\n" ..
        "  Possible C/C++ prototypes are:\n" ..
        "    sui::sflop::remove(sui::sbase *)\n" ..
        "    sui::sflop::remove(unsigned int)\n")
    check_error(function() f:insert(a, -1) end, "number must not be negative")
    check_error(function() f:remove(-1) end, "number must not be negative")
    check_eq(a:get_ref_count(), 1, "errors took nothing")
end)

test("a flop never holds itself or an ancestor", function()
    local holder = scomponent.create_scomponent()
    local f = sflop.create_sflop()
    holder:add(0, f)
    check_eq(f:insert(f), false)
    check_eq(f:insert(holder, 0), false)
    check_eq(f:get_ref_count(), 3, "handle, frame entry, shown child")
    check_eq(holder:get_ref_count(), 1)
    f:insert(leaf(20))
    shown_frames(holder)
end)

test("a conveyor's row: places, passes and the conveyed function", function()
    local c = sconveyor.create_sconveyor()
    check_eq(swig_type(c), "sui::sconveyor *")
    check_eq(c:get_type(), 18)
    check_error(function() sconveyor.create_sconveyor(1) end, "Error in create_sconveyor expected 0..0 args, got 1")
    local ws = { leaf(40), leaf(40), leaf(40) }
    for _, w in ipairs(ws) do check_eq(select("#", c:add(w, 10, -1)), 0, "add returns nothing") end
    local xs = {}
    for i, w in ipairs(ws) do xs[i] = w:get_x() end
    check_eq(table.concat(xs, " "), "0 50 100", "x positions")
    check_eq(ws[3]:get_x() + ws[3]:get_width(), 140, "row length")
    for _, w in ipairs(ws) do check_eq(c:remove(w), true) end
    local none = leaf()
    c:add(none, 0, 0)
    check_eq(c:remove(none), false, "passes 0 adds nothing")
    check_eq(none:get_ref_count(), 1)

    check_error(function() c:set_convey_model("x") end,
        "Error in sui::sconveyor::set_convey_model (arg 2), expected 'sui_convey_model' got 'string'")
    for _, model in ipairs({ -1, 2, 2147483648 }) do
        check_error(function() c:set_convey_model(model) end,
            "Error in sconveyor_set_convey_model (arg 2), expected 'sui_convey_model' got '" .. tostring(model) .. "'")
    end
    check_error(function() c:set_speed(nil) end,
        "Error in sui::sconveyor::set_speed (arg 2), expected 'int' got 'nil'")
    check_eq(sconveyor.sui_convey_model_roll, nil, "the model constants live in sbase")

    -- One widget for one pass: the pass that drops it calls the function.
    local calls = 0
    function on_conveyed() calls = calls + 1 end
    c:set_width_height(64, 20)
    c:set_speed(1000)
    c:set_convey_model(sbase.sui_convey_model_roll)
    c:set_script_conveyed("on_conveyed")
    local once = leaf()
    c:add(once, 0, 1)
    check_eq(once:get_ref_count(), 2)
    mgr:show_sui(c)
    for _ = 1, 100 do
        frame(16)
        if calls > 0 then break end
    end
    check_eq(calls >= 1, true, "conveyed")
    check_eq(c:remove(once), false, "dropped after its pass")
    check_eq(once:get_ref_count(), 1, "and given back")
    -- With the name cleared, an empty row calls nothing.
    c:set_script_conveyed(nil)
    local before = calls
    for _ = 1, 20 do frame(16) end
    check_eq(calls, before, "nil clears the name")

    -- Never itself nor an ancestor.
    local holder = scomponent.create_scomponent()
    holder:add(0, c)
    for _, w in ipairs({ c, holder }) do
        local count = w:get_ref_count()
        c:add(w, 0, -1)
        check_eq(c:remove(w), false, "refused")
        check_eq(w:get_ref_count(), count)
    end
    frame()
    mgr:hide_sui(c)
    frame()
end)
