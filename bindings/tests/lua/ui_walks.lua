-- Scripts that run while the UI root walks widgets (drawing, touches,
-- drags), and how deep scripts may nest widgets, over the headless UI
-- scene. A walk that used a widget a script let go of reads freed memory:
-- the sanitizer build reports it.
local mgr = smanager.smanager_get_instance()
local LIMIT = 128

local function comp()
    local c = scomponent.create_scomponent()
    c:set_width_height(60, 60)
    return c
end

local function leaf(w, h)
    local r = srectangle.create_srectangle()
    r:set_width_height(w or 10, h or 10)
    return r
end

local function deeper_error(call, arg)
    return "Error in " .. call .. " (arg " .. arg .. "), expected 'a widget nesting at most " .. LIMIT ..
        " levels deep' got 'a deeper tree'"
end

test("a list's move-end script lets go of the draw-only component drawing it", function()
    local c = comp()
    local l = slist.create_slist()
    l:set_width_height(100, 50)
    for _ = 1, 10 do l:add_at_end(leaf(50, 20)) end
    c:add(0, l)
    c:add(0, leaf())  -- drawn after the list: the walk goes on past it
    local ended = 0
    function walks_list_moved()
        ended = ended + 1
        mgr:set_draw_only(nil)
    end
    l:set_move_end_script("walks_list_moved")
    mgr:set_draw_only(c)
    frame()
    l:move_effect(0, -300, 100)
    c = nil
    full_gc()
    frame(100)  -- the movement ends in this draw, inside the component's
    frame()
    check_eq(ended, 1, "move-end once")
    check_eq(mgr:get_draw_only(), nil)
    check_eq(l:get_ref_count(), 1, "the component went; the list is the handle's alone")
end)

test("a drag's end script that starts a new drag", function()
    -- The source's drag-cancel script (no drop target), or the drop
    -- target's drag-end script, starts a drag of w2 from s2.
    for _, case in ipairs({ "source cancel", "target end" }) do
        local w1, s1, w2, s2 = leaf(), leaf(), leaf(), leaf()
        local target = leaf(64, 64)
        local restarts = 0
        function walks_restart()
            restarts = restarts + 1
            check(mgr:drag_start(w2, s2))
            return true
        end
        function walks_accept() return true end
        if case == "source cancel" then
            s1:set_script_drag_cancel("walks_restart")
        else
            target:set_touch_event(true)
            target:set_script_drag_enter("walks_accept")
            target:set_script_drag_end("walks_restart")
            mgr:show_sui(target)
        end
        frame()
        local function counts() return s1:get_ref_count() .. " " .. s2:get_ref_count() end
        check(mgr:drag_start(w1, s1))
        check_eq(counts(), "2 1", case .. ": the first source held")
        touch("begin", 1, 5, 5)
        touch("move", 1, 6, 6)
        touch("end", 1, 6, 6)
        check_eq(restarts, 1, case .. ": the script ran")
        check_eq(counts(), "1 2", case .. ": the first source let go, the new one held")
        -- The new drag takes the next touch as its own.
        w2:set_position(0, 0)
        touch("begin", 2, 10, 10)
        touch("move", 2, 10, 10)
        touch("move", 2, 30, 40)
        check_eq(w2:get_x() .. "," .. w2:get_y(), "20,30", case .. ": the new drag follows its touch")
        mgr:clear_event()
        check_eq(counts(), "1 1", case .. ": every source let go")
        touch("move", 2, 50, 50)
        check_eq(w2:get_x() .. "," .. w2:get_y(), "20,30", case .. ": no drag after clear_event")
        touch("end", 2, 50, 50)
        mgr:hide_sui(target)
        frame()
    end
end)

test("a widget never goes inside one that holds it, whatever its parent field says", function()
    local a, b, w = comp(), comp(), comp()
    check_eq(a:add(0, w), true)
    -- The parent field cleared, or taken by another component that also
    -- holds it: a still holds w.
    w:remove_parent()
    check_eq(w:add(0, a), false, "cleared parent")
    check_eq(b:add(0, w), true)
    check(swig_equals(w:get_parent(), b))
    check_eq(w:add(0, a), false, "another component took it over")
    local l = slist.create_slist()
    check_eq(w:add(0, l), true)
    check_eq(l:add_at_end(a), false, "a list inside it")
    check_eq(w:get_frame_count(), 1)
    shown_frames(a)
end)

test("scripts nest widgets at most " .. LIMIT .. " levels deep", function()
    local levels = { comp() }
    levels[1]:set_touch_event(true)
    for i = 2, LIMIT do
        local n = comp()
        n:set_touch_event(true)
        check_eq(levels[i - 1]:add(0, n), true, "level " .. i)
        levels[i] = n
    end
    local bottom = levels[LIMIT]
    -- The deepest takes the touches that reach it. The top animates
    -- between the chain (frame 0) and a leaf (frame 1): its update stops
    -- and starts the whole chain.
    local ends = 0
    function walks_deep_end()
        ends = ends + 1
        return true
    end
    bottom:set_script_end("walks_deep_end")
    levels[1]:add(1, leaf())

    -- One level more: every way of adding raises the error naming the
    -- limit, and nothing changes.
    local w = leaf()
    local refused = {
        { function() bottom:add(0, w) end, deeper_error("scomponent_add", 3) },
        { function() bottom:add(0, 0, w) end, deeper_error("scomponent_add", 4) },
        { function() bottom:add(0, "ui/none.sui:el", w) end, deeper_error("scomponent_add", 3) },
        { function() bottom:add(0, 0, "ui/none.sui:el") end, deeper_error("scomponent_add", 4) },
    }
    for i, r in ipairs(refused) do check_error(r[1], r[2], "form " .. i) end
    check_eq(bottom:get_frame_element(0), 0, "nothing added")
    check_eq(w:get_ref_count(), 1)
    -- A parent field cleared does not make room.
    bottom:remove_parent()
    check_error(function() bottom:add(0, w) end, deeper_error("scomponent_add", 3))

    -- Each container kind one level above the deepest: it fits, its
    -- children do not.
    local above = levels[LIMIT - 1]
    local kinds = {
        { slist.create_slist, function(k) k:add_at_end(w) end, "slist_add_at_end", 2 },
        { slist.create_slist, function(k) k:add_at(w, 0) end, "slist_add_at", 2 },
        { sflop.create_sflop, function(k) k:insert(w) end, "sflop_insert", 2 },
        { sprogress.create_sprogress, function(k) k:set_track(w) end, "sprogress_set_track", 2 },
        { sanimation.create_sanimation, function(k) k:add(0, w) end, "sanimation_add", 3 },
        { srichbox.create_srichbox, function(k) k:insert(w) end, "srichbox_insert", 2 },
    }
    for _, k in ipairs(kinds) do
        local holder = k[1]()
        check_eq(above:add(1, holder), true, k[3] .. ": the holder fits")
        check_error(function() k[2](holder) end, deeper_error(k[3], k[4]), k[3])
        above:remove_child(holder)
    end
    -- A conveyor's row stands between it and its widgets.
    local conveyor = sconveyor.create_sconveyor()
    check_error(function() above:add(1, conveyor) end, deeper_error("scomponent_add", 3), "a conveyor's row")
    check_eq(levels[LIMIT - 2]:add(1, conveyor), true)
    check_error(function() conveyor:add(w, 0, -1) end, deeper_error("sconveyor_add", 2), "sconveyor_add")
    levels[LIMIT - 2]:remove_child(conveyor)
    -- A chain built elsewhere cannot go under the deep one either.
    local other = comp()
    other:add(0, comp())
    check_error(function() levels[LIMIT - 1]:add(1, other) end, deeper_error("scomponent_add", 3), "a chain")

    -- The whole chain starts, draws, updates and takes a touch.
    mgr:show_sui(levels[1])
    frame()
    frame(0)
    frame(120)
    check_eq(levels[1]:get_cur_frame(), 1, "the leaf shown")
    frame(120)
    check_eq(levels[1]:get_cur_frame(), 0, "the chain shown again")
    tap(30, 30)
    check_eq(ends, 1, "the touch reached the deepest")
    mgr:hide_sui(levels[1])
    frame()
    -- And goes, from the top.
    bottom, above, levels = nil, nil, nil
    full_gc()
    frame()
    -- The client goes on: a new tree takes widgets again.
    local fresh = comp()
    check_eq(fresh:add(0, comp()), true)
    shown_frames(fresh)
end)
