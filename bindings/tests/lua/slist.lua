-- slist and slistview as the scripts see them, over the headless UI scene
-- (frame(ms) advances the UI clock, updates and draws).
local mgr = smanager.smanager_get_instance()

local function leaf(w, h)
    local r = srectangle.create_srectangle()
    r:set_width_height(w or 10, h or 10)
    return r
end

-- A list from the test library (see the test program for the records).
local function from_library(name)
    copy_to_read(list_library, "ui/lists.sui")
    return smanager.load_lib("ui/lists.sui:" .. name)
end

local function fill(l, n, w, h)
    local ws = {}
    for i = 1, n do
        ws[i] = leaf(w, h)
        l:add_at_end(ws[i])
    end
    return ws
end

test("new lists and list views", function()
    for _, made in ipairs({
        { slist.create_slist, "sui::slist *", 7, "create_slist" },
        { slistview.create_slistview, "sui::slistview *", 8, "create_slistview" },
    }) do
        local l = made[1]()
        check_eq(swig_type(l), made[2])
        check_eq(l:get_type(), made[3])
        check_eq(l:get_ref_count(), 1, "the handle's first reference")
        local defaults = {
            { "get_count", 0 }, { "get_offsetx", 2 }, { "get_offsety", 2 }, { "get_direction_style", 0 },
            { "get_real_distance", 0 }, { "need_boundary_detection", true }, { "get_action_boundary", 100 },
            { "get_move_return_time", 300 }, { "is_move", false }, { "get_all_element_w", 0 },
            { "get_all_element_h", 0 }, { "get_cur_page", 1 }, { "get_frame_count", 0 },
        }
        for _, d in ipairs(defaults) do check_eq(l[d[1]](l), d[2], made[4] .. ": " .. d[1]) end
        check_error(function() made[1](1) end, "Error in " .. made[4] .. " expected 0..0 args, got 1")
    end
    check_eq(slist.sui_direction_vert, nil, "the direction constants live in sbase")
end)

test("adding, get_at and get_component", function()
    local l = slist.create_slist()
    local a, b = leaf(), leaf()
    check_eq(l:add_at_end(a), true)
    check_eq(l:get_count(), 1)
    check_eq(l:add_at_end(nil), false, "nil")
    check_eq(l:add_at(nil, 0), false, "nil at an index")
    check_eq(l:add_at(b, 0), true, "before the first")
    check(swig_equals(l:get_at(0), b), "b comes first")
    check(swig_equals(b:get_parent(), l), "the list is the parent")
    local c = leaf()
    check_eq(l:add_at(c, 7), true, "index 7 of two appends")
    check(swig_equals(l:get_at(2), c), "appended")
    check_eq(l:add_at(leaf(), 4294967295), true, "the largest index appends")
    check_eq(l:get_count(), 4)

    local label, button = slabel.create_slabel(), sbutton.create_sbutton()
    local m = slist.create_slist()
    m:add_at_end(label)
    m:add_at_end(button)
    local found = {
        { function() return m:get_at(0) end, "sui::sbase *", "get_at of a label" },
        { function() return m:get_at(1) end, "sui::sbase *", "get_at of a button" },
        { function() return m:get_at(5) end, "nil", "get_at past the end" },
        { function() return m:get_at(4294967295) end, "nil", "get_at of the largest index" },
        { function() return m:get_component(0) end, "nil", "get_component of a label" },
        { function() return m:get_component(1) end, "sui::scomponent *", "get_component of a button" },
        { function() return m:get_component(2) end, "nil", "get_component past the end" },
    }
    for _, f in ipairs(found) do check_eq(swig_type(f[1]()), f[2], f[3]) end
    check(swig_equals(m:get_component(1), button), "the button itself")
end)

test("references around full_gc", function()
    local l = slist.create_slist()
    local label, button = slabel.create_slabel(), sbutton.create_sbutton()
    l:add_at_end(label)
    l:add_at_end(button)
    full_gc()
    check_eq(label:get_ref_count(), 2, "handle and list child")
    local handles = { l:get_at(0), l:get_at(0), l:get_component(1), l:get_component(1), l:get_at(1) }
    check_eq(label:get_ref_count(), 4, "one per get_at handle")
    check_eq(button:get_ref_count(), 5, "one per get_component or get_at handle")
    check_eq(l:get_component(0), nil)
    full_gc()
    check_eq(label:get_ref_count(), 4, "a label's get_component takes none")
    handles = nil
    full_gc()
    check_eq(label:get_ref_count(), 2, "collected handles give theirs back")
    check_eq(button:get_ref_count(), 2)
    check_eq(l:remove(label), true)
    check_eq(label:get_ref_count(), 1, "removal gives the list's back")
    check_eq(label:get_parent(), nil, "and clears the parent")
    for _ = 1, 3 do l:add_at_end(leaf()) end
    l:add_at_end(label)
    check_eq(l:remove_all(), true)
    check_eq(l:get_count(), 0)
    check_eq(label:get_ref_count() + button:get_ref_count(), 2, "remove_all gives all back")
    -- Children whose handles are gone live on in the list alone and go
    -- with it (the leak check of the sanitizer build sees the rest).
    for _ = 1, 3 do l:add_at_end(leaf()) end
    l = nil
    full_gc()
end)

test("remove by widget, nil and number", function()
    local l = slist.create_slist()
    local ws = fill(l, 4)
    local other = leaf()
    local cases = {
        { function() return l:remove(ws[2]) end, true, 3, "a child" },
        { function() return l:remove(ws[2]) end, false, 3, "the same child again" },
        { function() return l:remove(nil) end, false, 3, "nil" },
        { function() return l:remove(other) end, false, 3, "not a child" },
        { function() return l:remove(ws[3]:get_pid()) end, true, 2, "the number get_pid gives" },
        { function() return l:remove(other:get_pid()) end, false, 2, "an id no child has" },
        { function() return l:remove(tostring(ws[4]:get_pid())) end, true, 1, "the id as a numeric text" },
        { function() return l:remove(0) end, false, 1, "id 0" },
        { function() return l:remove_at(1) end, false, 1, "remove_at past the end" },
        { function() return l:remove_at(0) end, true, 0, "remove_at" },
    }
    for _, case in ipairs(cases) do
        check_eq(case[1](), case[2], case[4])
        check_eq(l:get_count(), case[3], case[4] .. ": count")
    end
    for _, w in ipairs(ws) do check_eq(w:get_ref_count(), 1, "all given back") end
    fill(l, 2)
    check_error(function() l:remove("x") end,
        "Wrong arguments for overloaded function 'slist_remove'\n" ..
        "  Possible C/C++ prototypes are:\n" ..
        "    sui::slist::remove(sui::sbase *)\n" ..
        "    sui::slist::remove(unsigned int)\n")
    check_error(function() l:remove({}) end,
        "Wrong arguments for overloaded function 'slist_remove'\n" ..
        "  Possible C/C++ prototypes are:\n" ..
        "    sui::slist::remove(sui::sbase *)\n" ..
        "    sui::slist::remove(unsigned int)\n")
    check_error(function() l:remove(-1) end, "number must not be negative")
    check_eq(l:get_count(), 2, "errors removed nothing")
end)

test("argument errors change nothing", function()
    local l = slist.create_slist()
    local w = leaf()
    l:add_at_end(w)
    local label = slabel.create_slabel()
    local errors = {
        { function() l:add_at(leaf(), -1) end, "number must not be negative" },
        { function() l:remove_at(-1) end, "number must not be negative" },
        { function() l:get_at(-2) end, "number must not be negative" },
        { function() l:set_cur_page(-1) end, "number must not be negative" },
        { function() l:add_at_end({}) end,
            "Error in sui::slist::add_at_end (arg 2), expected 'sui::sbase *' got 'table'" },
        { function() l:set_need_boundary(1) end,
            "Error in sui::slist::set_need_boundary (arg 2), expected 'bool' got 'number'" },
        { function() l:set_direction_style("x") end,
            "Error in sui::slist::set_direction_style (arg 2), expected 'sui_direction_style' got 'string'" },
        -- A number that is none of the direction's values.
        { function() l:set_direction_style(-1) end,
            "Error in slist_set_direction_style (arg 2), expected 'sui_direction_style' got '-1'" },
        { function() l:set_direction_style(2) end,
            "Error in slist_set_direction_style (arg 2), expected 'sui_direction_style' got '2'" },
        { function() l:set_direction_style(-1e300) end,
            "Error in slist_set_direction_style (arg 2), expected 'sui_direction_style' got '-1e+300'" },
        { function() l:set_offset(1) end, "Error in sui::slist::set_offset expected 3..3 args, got 2" },
        { function() l.get_at(label, 0) end,
            "Error in slist_get_at (arg 1), expected 'sui::slist *' got 'sui::slabel *'" },
        { function() l.get_at({}, 0) end,
            "Error in sui::slist::get_at (arg 1), expected 'sui::slist *' got 'table'" },
        { function() l:move_effect(0, 1) end,
            "Wrong arguments for overloaded function 'slist_move_effect'\n" ..
            "  Possible C/C++ prototypes are:\n" ..
            "    sui::slist::move_effect(int,int,unsigned int,float)\n" ..
            "    sui::slist::move_effect(int,int,unsigned int)\n" },
        { function() l:move_effect(0, -10, -1) end, "number must not be negative" },
    }
    for _, e in ipairs(errors) do
        check_error(e[1], e[2])
        check_eq(l:get_count(), 1, e[2] .. ": count")
        check_eq(l:need_boundary_detection(), true, e[2] .. ": boundary")
        check_eq(l:is_move(), false, e[2] .. ": moving")
        check_eq(w:get_ref_count(), 2, e[2] .. ": references")
        check_eq(l:get_direction_style(), 0, e[2] .. ": direction")
    end
    -- Within the range a number is truncated toward zero like an int.
    l:set_direction_style(1.9)
    check_eq(l:get_direction_style(), 1, "1.9 is the vertical direction")
end)

test("spacing, size and the layout direction", function()
    local l = slist.create_slist()
    l:set_offset(5, -3)
    check_eq(l:get_offsetx(), 5)
    check_eq(l:get_offsety(), -3)
    l:set_offset(2.9, "4")
    check_eq(l:get_offsetx(), 2, "2.9 is taken as 2")
    check_eq(l:get_offsety(), 4)
    l:set_width_height(80, 60)
    check_eq(l:get_width(), 80)
    check_eq(l:get_height(), 60)
    l:set_offset(2, 2)
    local ws = fill(l, 3, 20, 10)
    l:child_layout()
    check_eq(ws[3]:get_x() .. "," .. ws[3]:get_y(), "44,0", "side by side")
    check_eq(l:get_all_element_w(), 66, "three widths and three spacings")
    check_eq(l:get_all_element_h(), 10)
    l:set_direction_style(sbase.sui_direction_vert)
    check_eq(l:get_direction_style(), 1)
    check_eq(ws[3]:get_x() .. "," .. ws[3]:get_y(), "0,24", "one under another at once")
    -- The same direction again lays nothing out.
    ws[3]:set_position(7, 7)
    l:set_direction_style(sbase.sui_direction_vert)
    check_eq(ws[3]:get_x() .. "," .. ws[3]:get_y(), "7,7", "same direction")
end)

test("the pages of a list from a record", function()
    local l = from_library("paged")
    check_eq(swig_type(l), "sui::slist *")
    check_eq(l:need_boundary_detection(), false)
    fill(l, 10, 20, 30)
    -- 4 children a page, 30 high with spacing 2: a page is 128 pixels.
    local steps = {
        { function() l:set_cur_page(3) end, -256, 3, "page 3" },
        { function() l:set_cur_page(9) end, -256, 3, "past the last page" },
        { function() l:set_cur_page(4294967295) end, -256, 3, "the largest page" },
        { function() l:set_cur_page(0) end, 0, 1, "page 0" },
        { function() l:set_cur_page(2) end, -128, 2, "page 2" },
        { function() l:set_real_distance(-200) end, -200, 3, "partly into page 3" },
        { function() l:set_real_distance(-128) end, -128, 2, "exactly page 2" },
        { function() l:set_real_distance(40) end, 40, 1, "past the start" },
    }
    for _, s in ipairs(steps) do
        s[1]()
        check_eq(l:get_real_distance(), s[2], s[4] .. ": distance")
        check_eq(l:get_cur_page(), s[3], s[4] .. ": page")
    end
    l:set_cur_page(1)
    check_eq(l:get_all_element_h(), 320, "ten heights and ten spacings")
end)

test("page arithmetic never divides by zero", function()
    -- Zero-size children, or spacing that cancels the height: one page, at
    -- 0. Spacing beyond the height makes a page step backwards, which only
    -- must not fail.
    local rows = {
        { 0, 0, 0, 0, "zero-size children, spacing 0" },
        { 0, 30, -30, 0, "spacing cancels the height" },
        { 0, 0, -2, nil, "zero-size children, negative spacing" },
        { 0, 30, -40, nil, "spacing beyond the height" },
    }
    for _, r in ipairs(rows) do
        local l = from_library("paged")
        fill(l, 10, r[1], r[2])
        l:set_offset(0, r[3])
        l:set_cur_page(3)
        if r[4] then check_eq(l:get_real_distance(), r[4], r[5] .. ": distance") end
        check_eq(l:get_cur_page(), 1, r[5] .. ": page")
        l:move_page_effect(2, 100)
        l:move_page_svt(2, 1.5, 100)
        l:move_page_sva(3, 1.5, 0.5)
        l:move_page_sat(3, 0.5, 100)
        if r[4] then check_eq(l:is_move(), false, r[5] .. ": nothing to move") end
        shown_frames(l)
    end
    -- An empty paged list and a list without pages stay on page 1.
    local empty = from_library("paged")
    empty:set_cur_page(4)
    check_eq(empty:get_cur_page(), 1)
    check_eq(empty:get_real_distance(), 0)
    local plain = slist.create_slist()
    fill(plain, 3)
    plain:set_real_distance(-15)
    plain:set_cur_page(2)
    check_eq(plain:get_real_distance(), -15, "no pages: set_cur_page does nothing")
    check_eq(plain:get_cur_page(), 1)
    plain:move_page_effect(3, 100)
    check_eq(plain:is_move(), true, "no pages: the page movement aims at 0")
end)

test("the grid and pages of a list view", function()
    local v = from_library("grid")
    check_eq(swig_type(v), "sui::slistview *")
    local ws = fill(v, 10, 30, 30)
    v:child_layout()
    -- 2 x 2 cells of 32 a page, one page further down for each.
    local places = { { 2, "32,0" }, { 3, "0,32" }, { 4, "32,32" }, { 5, "0,64" }, { 10, "32,128" } }
    for _, p in ipairs(places) do check_eq(ws[p[1]]:get_x() .. "," .. ws[p[1]]:get_y(), p[2], "child " .. p[1]) end
    local steps = { { 2, -64, 2 }, { 3, -128, 3 }, { 9, -128, 3 }, { 0, 0, 1 } }
    for _, s in ipairs(steps) do
        v:set_cur_page(s[1])
        check_eq(v:get_real_distance(), s[2], "page " .. s[1] .. ": distance")
        check_eq(v:get_cur_page(), s[3], "page " .. s[1])
    end
    -- Spacing that cancels the cells: no division by zero.
    v:set_offset(-30, -30)
    v:set_cur_page(3)
    check_eq(v:get_cur_page(), 1)
    -- A list view made by a script lays its children out in its own grid.
    local made = slistview.create_slistview()
    local cells = fill(made, 4)
    made:child_layout()
    check_eq(cells[4]:get_x() .. "," .. cells[4]:get_y(), "0,12", "the fourth starts the second row of three")
    shown_frames(v)
end)

-- A list 100 wide whose ten children take 520 pixels side by side: it can
-- scroll 420 pixels toward its end.
local function scrolling_list()
    local l = slist.create_slist()
    l:set_width_height(100, 50)
    fill(l, 10, 50, 20)
    mgr:show_sui(l)
    frame()
    return l
end

test("move_effect on the fake clock calls its move-end function once", function()
    local l = scrolling_list()
    check_eq(l:get_all_element_w(), 520)
    local ends = {}
    function list_moved(e) ends[#ends + 1] = e end
    l:set_move_end_script("list_moved")
    l:move_effect(0, -300, 600)
    check_eq(l:is_move(), true)
    local seen = { l:get_real_distance() }
    for _ = 1, 4 do
        frame(150)
        seen[#seen + 1] = l:get_real_distance()
    end
    check_eq(table.concat(seen, " "), "0 -75 -150 -225 -300", "evenly to -300")
    check_eq(l:is_move(), false, "ended")
    check_eq(#ends, 1, "move-end once")
    check_eq(ends[1].type, "move_effect_end")
    check_eq(ends[1].id, l:get_pid())
    frame(100)
    frame(100)
    check_eq(#ends, 1, "and not again")

    -- The form with a speed: 0.5 pixels a millisecond back to -200.
    l:move_effect(-300, -200, 0, 0.5)
    frame(100)
    check_eq(l:get_real_distance(), -250)
    frame(100)
    check_eq(l:get_real_distance(), -200)
    check_eq(#ends, 2, "the speed form ends too")

    -- Nothing to cover starts nothing.
    l:move_effect(0, 0, 600)
    check_eq(l:is_move(), false, "from equals to")
    l:move_effect(0, -100, 0)
    check_eq(l:is_move(), false, "time 0 without a speed")

    -- stop_move leaves the list where it is and calls nothing.
    l:move_effect(-200, -400, 400)
    frame(100)
    check_eq(l:get_real_distance(), -250)
    l:stop_move()
    check_eq(l:is_move(), false)
    frame(400)
    check_eq(l:get_real_distance(), -250, "stays")
    check_eq(#ends, 2, "stop_move calls nothing")

    -- With the name cleared, an ending movement calls nothing.
    l:set_move_end_script(nil)
    l:move_effect(-250, -100, 100)
    frame(100)
    frame(16)
    check_eq(l:get_real_distance(), -100)
    check_eq(#ends, 2, "nil clears the name")
    mgr:hide_sui(l)
    frame()
end)

test("the accelerated movements from scripts", function()
    local l = scrolling_list()
    local ends = 0
    function accel_ended() ends = ends + 1 end
    l:set_move_end_script("accel_ended")
    local moves = {
        -- move_svt: from 0 at -0.5 px/ms reaching -200 at 400 ms.
        { function() l:move_svt(0, -200, -0.5, 400) end, 400, -200, "move_svt" },
        -- move_sat: comes to rest after 200 ms, 0.005 * 200^2 / 2 = 100 on.
        { function() l:move_sat(-200, -300, 0.005, 200) end, 200, -300, "move_sat" },
        -- move_vvt from the present distance: -1 to 0 px/ms in 200 ms.
        { function() l:move_vvt(1, 0, 200) end, 200, -200, "move_vvt" },
        { function() l:move_vat(-1, 0.005, 200) end, 200, -300, "move_vat" },
        { function() l:move_vva(1, 0, -0.005) end, 200, -200, "move_vva" },
        -- move_sva: -96 = -t + t^2 / 512 first at t = 128 (again at 384).
        { function() l:move_sva(-200, -296, -1, 0.00390625) end, 128, -296, "move_sva" },
    }
    for _, m in ipairs(moves) do
        m[1]()
        check_eq(l:is_move(), true, m[4] .. " starts")
        frame(m[2])
        frame(0)
        check_eq(l:get_real_distance(), m[3], m[4])
        check_eq(l:is_move(), false, m[4] .. " ended")
    end
    check_eq(ends, #moves, "one move-end each")
    local none = {
        { function() l:move_vat(1, 0, 100) end, "move_vat without acceleration" },
        { function() l:move_vvt(1, 1, 100) end, "move_vvt of equal velocities" },
        { function() l:move_vva(1, 2, 0) end, "move_vva without acceleration" },
        { function() l:move_sva(0, -100, -1, 0) end, "move_sva without acceleration" },
        { function() l:move_svt(-200, -200, 1, 100) end, "move_svt to where it starts" },
    }
    for _, n in ipairs(none) do
        n[1]()
        check_eq(l:is_move(), false, n[2])
    end
    mgr:hide_sui(l)
    frame()
end)

test("a list never holds itself or an ancestor", function()
    local holder = scomponent.create_scomponent()
    local outer = slist.create_slist()
    local inner = slist.create_slist()
    holder:add(0, outer)
    outer:add_at_end(inner)
    inner:add_at_end(leaf())
    local adds = {
        function(l, w) return l:add_at_end(w) end,
        function(l, w) return l:add_at(w, 0) end,
        function(l, w) return l:add_at(w, 9) end,
    }
    for i, add in ipairs(adds) do
        for name, w in pairs({ itself = inner, parent = outer, grandparent = holder }) do
            local before = w:get_ref_count()
            check_eq(add(inner, w), false, "form " .. i .. ", " .. name)
            check_eq(inner:get_count(), 1, "form " .. i .. ", " .. name .. ": count")
            check_eq(w:get_ref_count(), before, "form " .. i .. ", " .. name .. ": references")
        end
    end
    check(swig_equals(inner:get_parent(), outer), "the parent stays")
    shown_frames(holder)
end)

test("start_run and stop_run answer true", function()
    local l = slist.create_slist()
    fill(l, 2)
    check_eq(l:start_run(), true, "also while not shown")
    check_eq(l:stop_run(), true)
end)
