-- scomponent as the scripts see it, over the headless UI scene (frame(ms)
-- advances the UI clock, updates and draws).
local mgr = smanager.smanager_get_instance()
local NONE = 4294967295
local MISSING = "ui/none.sui:el"

local function comp() return scomponent.create_scomponent() end
local function leaf() return srectangle.create_srectangle() end

-- A component of n frames, one fresh widget in each.
local function frames(n)
    local c = comp()
    for i = 0, n - 1 do c:add(i, leaf()) end
    return c
end

test("create_scomponent and a new component", function()
    local c = comp()
    check_eq(swig_type(c), "sui::scomponent *")
    check_eq(c:get_type(), 6)
    check_eq(c:get_ref_count(), 1, "the handle's first reference")
    local defaults = {
        { "get_frame_count", 0 }, { "get_cur_frame", NONE }, { "get_delay", 120 }, { "is_run", false },
        { "get_rep_count", -1 },
    }
    for _, d in ipairs(defaults) do check_eq(c[d[1]](c), d[2], d[1]) end
    check_eq(c:get_frame_element(0), 0, "get_frame_element(0)")
    check_error(function() return scomponent.create_scomponent(1) end,
        "Error in create_scomponent expected 0..0 args, got 1")
end)

test("adding by widget creates frames and chooses frame 0 only for the first", function()
    local c, w = comp(), leaf()
    check_eq(c:add(0, w), true)
    check_eq(c:get_frame_count(), 1)
    check_eq(c:get_cur_frame(), 0, "the first frame is chosen")
    check_eq(w:get_ref_count(), 3, "handle, frame entry, shown child")
    check(swig_equals(w:get_parent(), c), "the component is the parent")

    local d = comp()
    check_eq(d:add(2, leaf()), true)
    check_eq(d:get_frame_count(), 3, "frames 0 to 2")
    check_eq(d:get_cur_frame(), NONE, "none chosen")

    check_eq(d:add(0, nil), false, "a nil widget")
    check_eq(d:add(0, nil, w), false, "a nil name")
    check_eq(comp():add(0, nil), false)
    check_eq(d:get_frame_count(), 3)
    -- Far past the count: refused, no frames made.
    check_eq(d:add(5000, leaf()), false, "far frame")
    check_eq(d:get_frame_count(), 3)

    check_eq(c:add(0, w), true, "twice")
    check_eq(c:get_frame_element(0), 2, "a widget added twice is held twice")
end)

test("choosing frames", function()
    local c = frames(3)
    local steps = {
        { function() return c:frame(5) end, 2, "frame(5) of three" },
        { function() return c:next_frame() end, 0, "after the last" },
        { function() return c:next_frame(4) end, 1, "next_frame(4)" },
        { function() return c:frame("0") end, 0, "a numeric text" },
        { function() return c:next_frame(0) end, 0, "no steps" },
    }
    for _, s in ipairs(steps) do
        check_eq(s[1](), true, s[3] .. " answers true")
        check_eq(c:get_cur_frame(), s[2], s[3])
    end
    local empty = comp()
    check_eq(empty:next_frame(1), true)
    check_eq(empty:next_frame(), true)
    check_eq(empty:frame(3), true)
    check_eq(empty:get_cur_frame(), NONE, "no frames, no choice")
    check_error(function() c:frame(-1) end, "number must not be negative")
    check_eq(c:get_cur_frame(), 0, "nothing changed")
end)

test("removing and clearing", function()
    local c, a, b = comp(), leaf(), leaf()
    c:add(0, a)
    c:add(0, b)
    c:add(1, a)
    check_eq(c:remove_child(0, 9), false, "no entry 9")
    check_eq(c:remove_child(7, 0), false, "no frame 7")
    check_eq(c:get_frame_element(0), 2)
    check_eq(c:remove_child(0, 0), true, "entry 0 (a)")
    check_eq(c:get_frame_element(0), 1)
    check_eq(c:get_frame_element(1), 1, "a stays in frame 1")
    check_eq(a:get_ref_count(), 2, "handle and frame 1")
    c:add(0, a)
    check_eq(select("#", c:remove_child(a)), 0, "the widget form returns nothing")
    check_eq(c:get_frame_element(0), 1, "a left frame 0")
    check_eq(c:get_frame_element(1), 0, "and frame 1")
    check_eq(a:get_ref_count(), 1)
    check_eq(a:get_parent(), nil)
    c:remove_child(nil)
    c:remove_child(leaf())
    check_eq(c:get_frame_element(0), 1, "nil and strangers change nothing")

    check_eq(c:clear_frame(0), false, "clear_frame answers false")
    check_eq(c:get_frame_element(0), 0, "but empties the frame")
    check_eq(b:get_ref_count(), 1, "and gives its references back")
    check_eq(c:clear_frame(9), false)
end)

test("references around collection", function()
    local c = comp()
    mgr:show_sui(c)
    frame()
    local w = leaf()
    c:add(0, w)
    local kept = push_again(w)
    w = nil
    full_gc()
    check_eq(kept:get_ref_count(), 3, "frame entry, shown child and this handle")
    c:add(1, kept)
    check_eq(kept:get_ref_count(), 4, "an entry of a frame not shown holds one")
    c:frame(1)
    check_eq(kept:get_ref_count(), 4, "shown from frame 1 instead of frame 0")
    c:clear_frame(0)
    c:clear_frame(1)
    check_eq(kept:get_ref_count(), 1, "clear gives every reference back")

    -- A child whose handle is gone lives on in the frame.
    c:add(2, leaf())
    full_gc()
    check_eq(c:get_frame_element(2), 1)
    mgr:hide_sui(c)
    frame()
end)

test("overloads of add: every form and kind of argument", function()
    copy_to_read(demo_library, "ui/demo.sui")
    local w = leaf()
    w:set_name("w")
    local SCREEN = "ui/demo.sui:screen"
    -- The call, its answer, and the name and type of frame 0's one entry
    -- (a placeholder takes the element's name); nil: the frame stays empty.
    local cases = {
        { function(c) return c:add(0, w) end, true, "w", 12, "widget" },
        { function(c) return c:add("0", w) end, true, "w", 12, "numeric text frame" },
        { function(c) return c:add(0, nil) end, false, nil, nil, "nil widget" },
        { function(c) return c:add(0, "0", w) end, true, "w", 12, "numeric text position" },
        { function(c) return c:add(0, 5, w) end, true, "w", 12, "position past the end appends" },
        { function(c) return c:add(0, 0, nil) end, false, nil, nil, "positioned nil widget" },
        { function(c) return c:add(0, SCREEN) end, true, "screen", 6, "a name that builds" },
        { function(c) return c:add(0, MISSING, w, false) end, true, "w", 12, "missing library, placeholder shown" },
        { function(c) return c:add(0, MISSING, nil, false) end, false, nil, nil, "missing, nil placeholder" },
        { function(c) return c:add(0, MISSING, w) end, true, "el", 19, "missing library, download" },
        { function(c) return c:add(0, MISSING, nil) end, true, "el", 19, "download, nil placeholder" },
        { function(c) return c:add(0, MISSING) end, true, "el", 19, "download without placeholder" },
        { function(c) return c:add(0, MISSING, SCREEN) end, true, "el", 19, "placeholder name" },
        { function(c) return c:add(0, nil, w) end, false, nil, nil, "nil name" },
        { function(c) return c:add(0, nil, w, true) end, false, nil, nil, "nil name with download" },
        { function(c) return c:add(0, 0, SCREEN, nil, true) end, true, "screen", 6, "positioned name" },
        { function(c) return c:add(0, 0, MISSING, w, false) end, true, "w", 12, "positioned, placeholder shown" },
        { function(c) return c:add(0, 0, MISSING, w) end, true, "el", 19, "positioned, download" },
        { function(c) return c:add(0, 0, MISSING) end, true, "el", 19, "positioned, no placeholder" },
        { function(c) return c:add(0, 0, MISSING, SCREEN) end, true, "el", 19, "positioned, placeholder name" },
        { function(c) return c:add(0, 0, nil, w, true) end, false, nil, nil, "positioned, nil name" },
        { function(c) return c:add(0, 0, nil, "x") end, false, nil, nil, "positioned, nil name and text" },
    }
    for _, case in ipairs(cases) do
        local c = comp()
        local label = case[5]
        check_eq(case[1](c), case[2], label)
        check_eq(c:get_frame_element(0), case[3] and 1 or 0, label .. ": entries")
        if case[3] then
            local entry = sbase.find(c, case[3])
            check(entry, label .. ": entry found")
            check_eq(entry:get_type(), case[4], label .. ": entry type")
        end
    end
    check(asked("ui/none.sui"), "the library was asked for")

    local wrong = {
        { function() comp():add(0, {}) end, "add", {
            "add(unsigned int,sui::sbase *)", "add(unsigned int,unsigned int,sui::sbase *)",
            "add(unsigned int,char const *,sui::sbase *,bool)", "add(unsigned int,char const *,sui::sbase *)",
            "add(unsigned int,char const *)", "add(unsigned int,char const *,char const *)",
            "add(unsigned int,unsigned int,char const *,sui::sbase *,bool)",
            "add(unsigned int,unsigned int,char const *,sui::sbase *)",
            "add(unsigned int,unsigned int,char const *)",
            "add(unsigned int,unsigned int,char const *,char const *)" } },
        { function() comp():add(0, w, w, w, w, w) end, "add", nil },
        { function() comp():add() end, "add", nil },
        { function() comp():remove_child(1, 2, 3) end, "remove_child",
            { "remove_child(unsigned int,unsigned int)", "remove_child(sui::sbase *)" } },
        { function() comp():remove_child("a") end, "remove_child", nil },
        { function() comp():next_frame(1, 2) end, "next_frame", { "next_frame()", "next_frame(unsigned int)" } },
    }
    local lists = {}
    for _, case in ipairs(wrong) do
        if case[3] then lists[case[2]] = case[3] end
        local text = "Wrong arguments for overloaded function 'scomponent_" .. case[2] .. "'\n" ..
            "  Possible C/C++ prototypes are:\n"
        for _, proto in ipairs(lists[case[2]]) do text = text .. "    sui::scomponent::" .. proto .. "\n" end
        check_error(case[1], text, case[2])
    end
end)

test("argument errors change nothing", function()
    local c = frames(2)
    local r = leaf()
    local errors = {
        { function() c:set_loop(1) end, "Error in sui::scomponent::set_loop (arg 2), expected 'bool' got 'number'" },
        { function() c:set_loop(nil) end, "Error in sui::scomponent::set_loop (arg 2), expected 'bool' got 'nil'" },
        { function() c:set_delay("x") end, "Error in sui::scomponent::set_delay (arg 2), expected 'int' got 'string'" },
        { function() c:get_delay(1) end, "Error in sui::scomponent::get_delay expected 1..1 args, got 2" },
        { function() c:clear_frame(-1) end, "number must not be negative" },
        { function() c:add(-1, r) end, "number must not be negative" },
        { function() c:add(0, -1, r) end, "number must not be negative" },
        { function() c:remove_child(0, -1) end, "number must not be negative" },
        { function() c.set_delay(r, 5) end,
            "Error in scomponent_set_delay (arg 1), expected 'sui::scomponent *' got 'sui::srectangle *'" },
        { function() c.get_frame_element({}, 0) end,
            "Error in sui::scomponent::get_frame_element (arg 1), expected 'sui::scomponent *' got 'table'" },
        { function() c.frame(nil, 0) end,
            "Error in sui::scomponent::frame (arg 1), expected 'sui::scomponent *' got 'nil'" },
    }
    for _, e in ipairs(errors) do
        check_error(e[1], e[2])
        check_eq(c:get_frame_count(), 2, e[2] .. ": frames")
        check_eq(c:get_frame_element(0), 1, e[2] .. ": entries")
        check_eq(c:get_delay(), 120, e[2] .. ": delay")
        check_eq(c:get_cur_frame(), 0, e[2] .. ": current")
    end
    check_eq(r:get_ref_count(), 1, "the refused widget gained nothing")
end)

test("a widget never goes inside itself", function()
    local outer, middle, inner = comp(), comp(), comp()
    outer:add(0, middle)
    middle:add(0, inner)
    inner:add(0, leaf())
    mgr:show_sui(outer)
    frame()
    copy_to_read(demo_library, "ui/demo.sui")
    local forms = {
        function(w) return inner:add(0, w) end,
        function(w) return inner:add(1, w) end,
        function(w) return inner:add(0, 0, w) end,
        function(w) return inner:add(0, MISSING, w, false) end,
        function(w) return inner:add(0, MISSING, w) end,
        function(w) return inner:add(0, 0, MISSING, w, false) end,
        function(w) return inner:add(0, 0, MISSING, w) end,
    }
    for i, add in ipairs(forms) do
        for name, w in pairs({ itself = inner, parent = middle, grandparent = outer }) do
            local before = w:get_ref_count()
            check_eq(add(w), false, "form " .. i .. ", " .. name)
            check_eq(inner:get_frame_count(), 1, "form " .. i .. ", " .. name .. ": frames")
            check_eq(inner:get_frame_element(0), 1, "form " .. i .. ", " .. name .. ": entries")
            check_eq(w:get_ref_count(), before, "form " .. i .. ", " .. name .. ": references")
        end
    end
    -- set_parent keeps the old parent when the new one sits inside.
    middle:set_parent(inner)
    middle:set_parent(middle)
    check(swig_equals(middle:get_parent(), outer), "set_parent refused")
    frame()
    frame()
    mgr:hide_sui(outer)
    frame()
end)

test("a component from a library plays twice and ends once", function()
    copy_to_read(anim_library, "ui/anim.sui")
    local ends = 0
    function anim_ended() ends = ends + 1 end
    local c = smanager.load_lib("ui/anim.sui:anim")
    check_eq(swig_type(c), "sui::scomponent *")
    check_eq(c:get_frame_count(), 3)
    check_eq(c:get_delay(), 100)
    c:set_script_play_end("anim_ended")
    mgr:show_sui(c)
    frame(0)
    check_eq(c:is_run(), true, "running once shown")
    frame(0)  -- its first update only reads the clock
    local seen = { c:get_cur_frame() }
    for _ = 1, 8 do
        frame(100)
        seen[#seen + 1] = c:get_cur_frame()
    end
    check_eq(table.concat(seen, " "), "0 1 2 0 1 2 2 2 2", "frames")
    check_eq(ends, 1, "play end once")
    check_eq(c:is_run(), false, "stopped")
    mgr:hide_sui(c)
    frame()
end)

test("a delay of 0 or less steps one frame an update", function()
    for _, delay in ipairs({ 0, -5 }) do
        local c = frames(3)
        c:set_delay(delay)
        check_eq(c:get_delay(), delay)
        mgr:show_sui(c)
        frame(0)
        frame(0)
        local seen = { c:get_cur_frame() }
        for _ = 1, 4 do
            frame(16)
            seen[#seen + 1] = c:get_cur_frame()
        end
        check_eq(table.concat(seen, " "), "0 1 2 0 1", "delay " .. delay)
        mgr:hide_sui(c)
        frame()
    end
end)

test("start_run and stop_run", function()
    local c = frames(3)
    c:hide()
    check_eq(c:start_run(), false, "not shown")
    check_eq(c:is_run(), false)
    c:show()
    frame()
    check_eq(c:is_run(), true)
    check_eq(c:stop_run(), true)
    check_eq(c:is_run(), false)
    c:set_loop(false)
    check_eq(c:start_run(), true)
    check_eq(c:is_run(), false, "loop off: shown but not stepping")
    c:hide()
    frame()
end)

test("a component reached by path is an scomponent handle", function()
    local outer = comp()
    local inner = comp()
    inner:set_name("inner")
    outer:add(0, inner)
    local found = sbase.find(outer, "inner")
    check_eq(swig_type(found), "sui::scomponent *")
    check(swig_equals(found, inner))
    check_eq(swig_type(inner:get_parent()), "sui::sbase *", "the method gives sbase")
    check_eq(swig_type(sbase.get_parent(inner)), "sui::scomponent *", "the native gives the class")
    check_eq(found:get_frame_count(), 0)
end)

test("buttons and check boxes are components", function()
    local b, k = sbutton.create_sbutton(), scheckbox.create_scheckbox()
    check_eq(swig_type(b), "sui::sbutton *")
    check_eq(swig_type(k), "sui::scheckbox *")
    check_eq(b:get_type(), 9)
    check_eq(k:get_type(), 13)
    check_eq(b:get_ref_count(), 1)
    check_eq(k:get_ref_count(), 1)
    check_error(function() sbutton.create_sbutton(1) end, "Error in create_sbutton expected 0..0 args, got 1")
    check_error(function() scheckbox.create_scheckbox(1) end, "Error in create_scheckbox expected 0..0 args, got 1")
    for _, w in ipairs({ b, k }) do
        local label = swig_type(w)
        check_eq(w:get_delay(), 120, label)
        check_eq(w:add(0, leaf()), true, label)
        check_eq(w:add(1, leaf()), true, label)
        check_eq(w:add(0, w), false, label .. " inside itself")
        check_eq(w:get_frame_count(), 2, label)
        mgr:show_sui(w)
        frame()
        frame()
        check_eq(w:is_run(), false, label .. ": loop is off for a new one")
        mgr:hide_sui(w)
        frame()
    end
    -- Reached by path: a button as sbutton, a check box as scomponent.
    local holder = comp()
    b:set_name("b")
    k:set_name("k")
    holder:add(0, b)
    holder:add(0, k)
    check_eq(swig_type(sbase.find(holder, "b")), "sui::sbutton *")
    local found = sbase.find(holder, "k")
    check_eq(swig_type(found), "sui::scomponent *")
    check(swig_equals(found, k))
    check_eq(found:get_frame_count(), 2, "the component's methods")
    check_error(function() b.add(leaf(), 0, leaf()) end,
        "Wrong arguments for overloaded function 'scomponent_add'\n" ..
        "  Possible C/C++ prototypes are:\n" ..
        "    sui::scomponent::add(unsigned int,sui::sbase *)\n" ..
        "    sui::scomponent::add(unsigned int,unsigned int,sui::sbase *)\n" ..
        "    sui::scomponent::add(unsigned int,char const *,sui::sbase *,bool)\n" ..
        "    sui::scomponent::add(unsigned int,char const *,sui::sbase *)\n" ..
        "    sui::scomponent::add(unsigned int,char const *)\n" ..
        "    sui::scomponent::add(unsigned int,char const *,char const *)\n" ..
        "    sui::scomponent::add(unsigned int,unsigned int,char const *,sui::sbase *,bool)\n" ..
        "    sui::scomponent::add(unsigned int,unsigned int,char const *,sui::sbase *)\n" ..
        "    sui::scomponent::add(unsigned int,unsigned int,char const *)\n" ..
        "    sui::scomponent::add(unsigned int,unsigned int,char const *,char const *)\n")
end)

test("a tap: the check box steps, the button's end function hears it", function()
    local k, b = scheckbox.create_scheckbox(), sbutton.create_sbutton()
    for i, w in ipairs({ k, b }) do
        w:set_width_height(20, 20)
        w:set_position((i - 1) * 30, 0)
        w:set_touch_event(true)
        w:add(0, leaf())
        w:add(1, leaf())
        mgr:show_sui(w)
    end
    local heard = {}
    function on_button_end(event) heard[#heard + 1] = event end
    b:set_script_end("on_button_end")
    frame()
    tap(5, 5)
    frame()
    check_eq(k:get_cur_frame(), 1, "the check box stepped")
    tap(35, 5)
    frame()
    check_eq(#heard, 1, "the button's end function once")
    check_eq(heard[1].type, "end")
    check_eq(heard[1].id, b:get_pid(), "with the button's id")
    heard = nil
    mgr:hide_sui(k)
    mgr:hide_sui(b)
    frame()
end)
