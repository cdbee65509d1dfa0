-- sabstract, sbase and smanager as the scripts see them, over the headless
-- UI scene (frame(ms) advances the UI clock and draws).
local mgr = smanager.smanager_get_instance()

local T = { custom = 16, button = 9, component = 6, checkbox = 13, placeholder = 19 }

-- A parent test widget named "root" holding "panel", which holds "ok".
local function tree()
    local root = make_widget(T.custom, 100, 100)
    local panel = make_widget(T.custom, 50, 50)
    local ok = make_widget(T.button, 20, 10)
    root:set_name("root")
    panel:set_name("panel")
    ok:set_name("ok")
    add_child(root, panel)
    add_child(panel, ok)
    return root, panel, ok
end

test("module tables, class names and constants", function()
    for _, name in ipairs({ "sabstract", "sbase", "smanager" }) do
        check_eq(type(_G[name]), "table", name)
    end
    check_eq(swig_type(mgr), "sui::smanager *")
    check_eq(swig_type(sbase.srect()), "sui::srect *")
    local constants = {
        sui_direction_horz = 0, sui_direction_vert = 1,
        sui_text_layout_left = 1, sui_text_layout_center = 2, sui_text_layout_right = 4,
        sui_text_layout_top = 16, sui_text_layout_middle = 32, sui_text_layout_bottom = 64,
        sui_convey_model_roll = 0, sui_convey_model_loop = 1,
        sui_type_start = 0, sui_type_image = 1, sui_type_label = 2, sui_type_line = 3,
        sui_type_progress = 4, sui_type_animation = 5, sui_type_component = 6, sui_type_list = 7,
        sui_type_listview = 8, sui_type_button = 9, sui_type_textbox = 10, sui_type_circle = 11,
        sui_type_rectangle = 12, sui_type_trackbar = 14, sui_type_richbox = 15, sui_type_custom = 16,
        sui_type_flop = 17, sui_type_conveyor = 18, sui_type_end = 20,
    }
    local count = 0
    for name, value in pairs(constants) do
        check_eq(sbase[name], value, name)
        count = count + 1
    end
    check_eq(count, 29, "constants")
    check_eq(sbase.sui_type_checkbox, nil, "no constant for the check box")
end)

test("a new widget's state and its setters", function()
    local w = make_widget(T.custom, 40, 30)
    check_eq(w:is_show(), true, "is_show")
    check_eq(w:receive_touch_event(), false, "touch")
    check_eq(w:receive_drag_event(), false, "drag")
    check_eq(w:get_z(), 0, "z")
    check_eq(w:is_zsort(), false, "zsort")
    check_eq(w:get_extend(), 0, "extend")
    check_eq(w:get_name(), "", "name")
    check_eq(w:get_type(), T.custom, "type")
    check_eq(w:get_frame_count(), 1, "frames")
    check_eq(w:get_rep_count(), -1, "repeats")
    check_eq(w:get_parent(), nil, "parent")
    w:set_name("a")
    w:set_name(nil)
    check_eq(w:get_name(), "a", "nil leaves the name")
    w:set_script_drag_enter("on_enter")
    check_eq(w:receive_drag_event(), true, "drag enter makes a drop target")
    w:set_alpha(300)
    check_eq(w:get_alpha(), 255, "alpha above 255")
    w:set_alpha(-5)
    check_eq(w:get_alpha(), -5, "a negative alpha is kept")
    w:set_scale(0.1, 2)
    check(math.abs(w:get_scale_x() - 0.1) < 1e-7 and w:get_scale_x() ~= 0.1, "scale is a float")
    w:set_position_ex(2.75, -3.5)
    check_eq(w:get_x(), 2, "truncated x")
    check_eq(w:get_y(), -3, "truncated y")
    local p = w:get_position_ex()
    check_eq(swig_type(p), "sui::spoint *")
    check_eq(p.x, 2.75)
    check_eq(p.y, -3.5)
    -- Beyond int's range the whole position saturates; NaN gives 0.
    for _, c in ipairs({ { 1e300, 0 / 0, 2147483647, 0 }, { -1 / 0, 3e9, -2147483648, 2147483647 },
                         { 2147483520, -2147483520, 2147483520, -2147483520 } }) do
        w:set_position_ex(c[1], c[2])
        check_eq(w:get_x() .. "," .. w:get_y(), c[3] .. "," .. c[4],
            "set_position_ex(" .. tostring(c[1]) .. ", " .. tostring(c[2]) .. ")")
    end
    w.made_up = 5
    check_eq(w.made_up, nil, "unknown fields are dropped")
end)

test("value classes", function()
    for _, case in ipairs({ { "ssize", { "width", "height" } }, { "srect", { "x", "y", "width", "height" } },
                            { "spoint", { "x", "y" } } }) do
        local v = sbase[case[1]]()
        for _, field in ipairs(case[2]) do
            check_eq(v[field], 0, case[1] .. "." .. field)
            v[field] = "3"
            check_eq(v[field], 3, case[1] .. "." .. field .. " set")
        end
        check_error(function() return sbase[case[1]](1) end,
            "Error in sui::" .. case[1] .. "::" .. case[1] .. " expected 0..0 args, got 1")
        check_error(function() v[case[2][1]] = {} end,
            "Error in sui::" .. case[1] .. "::" .. case[2][1] .. " (arg 2), expected 'float' got 'table'")
    end
end)

test("push_sui_object gives the class of the type code, else sbase", function()
    -- Only sbase is built among the widget classes: every code falls back
    -- to it until its class's module is open.
    local expected = {}
    for code = 1, 20 do expected[code] = "sui::sbase *" end
    for code = 1, 20 do
        local w = make_widget(code)
        check_eq(swig_type(w), expected[code], "code " .. code)
        check_eq(w:get_type(), code, "type of code " .. code)
        check_eq(w:get_ref_count(), 1, "count of code " .. code)
    end
    full_gc()
end)

test("references: every handle holds one, given back once", function()
    local root, panel, ok = tree()
    check_eq(ok:get_ref_count(), 2, "own handle and the parent")
    local getters = {
        find = function() return sbase.find(root, "panel.ok") end,
        native_get_parent = function() return sbase.get_parent(ok) end,
        method_get_parent = function() return ok:get_parent() end,
    }
    for name, get in pairs(getters) do
        local target = name == "find" and ok or panel
        local before = target:get_ref_count()
        local h = get()
        check(swig_equals(h, target), name .. " finds it")
        check(h ~= target, name .. ": a new handle")
        check_eq(target:get_ref_count(), before + 1, name .. " takes one")
        h = nil
        full_gc()
        check_eq(target:get_ref_count(), before, name .. " gives it back")
    end
    check_eq(swig_type(ok:get_parent()), "sui::sbase *", "the method gives sbase")

    mgr:set_script_touch_only(ok)
    local before = ok:get_ref_count()
    local only = mgr:get_script_touch_only()
    check_eq(swig_type(only), "sui::sabstract *")
    check(swig_equals(only, ok), "an sabstract handle equals the widget's own")
    check_eq(ok:get_ref_count(), before + 1, "get_script_touch_only takes one")
    only = nil
    full_gc()
    check_eq(ok:get_ref_count(), before, "and gives it back")
    mgr:clear_all_script_touch_only()
    check_eq(mgr:get_script_touch_only(), nil)

    mgr:set_draw_only(ok)
    before = ok:get_ref_count()
    local d = mgr:get_draw_only()
    check_eq(ok:get_ref_count(), before + 1, "get_draw_only takes one")
    d = nil
    mgr:set_draw_only(nil)
    full_gc()
    check_eq(ok:get_ref_count(), before - 1, "draw-only let go")
    check_eq(mgr:get_draw_only(), nil)

    -- A manual __gc gives the reference back once; the handle is dead.
    local extra = sbase.find(root, "panel ok")
    before = ok:get_ref_count()
    extra:__gc()
    extra:__gc()
    check_eq(ok:get_ref_count(), before - 1, "manual __gc")
    check_error(function() return extra:get_x() end,
        "Error in sbase_get_x (arg 1), expected 'sui::sbase *' got 'released object'")
    extra = nil
    full_gc()
    check_eq(ok:get_ref_count(), before - 1, "collection gives nothing more")
end)

test("the manager's handle holds nothing", function()
    local m = smanager.smanager_get_instance()
    m:__gc()
    m = nil
    full_gc()
    check(swig_equals(mgr, smanager.smanager_get_instance()))
    check_eq(mgr:get_alpha(), 255, "still usable")
    check_eq(smanager.smanager_get_instance():get_alpha(), 255)
end)

test("find", function()
    local root, panel, ok = tree()
    for _, path in ipairs({ "panel.ok", "panel ok", "panel:ok", " panel..ok ", "\tpanel\r\nok" }) do
        local found = sbase.find(root, path)
        check(found and swig_equals(found, ok), "path [" .. path .. "]")
    end
    for _, path in ipairs({ "", " .. ", "ok", "panel.ok.more", "root" }) do
        check_eq(sbase.find(root, path), nil, "path [" .. path .. "]")
    end
    check_eq(select("#", sbase.find(root, "nothing")), 0, "no value at all")
    check(swig_equals(sbase.find(root, "panel"), panel))
    check_eq(sbase.find(ok, "ok"), nil, "a plain widget has no children")
end)

test("get_box_by_manager and positions", function()
    local parent = make_widget(T.custom, 200, 200)
    local w = make_widget(T.custom, 40, 30)
    parent:set_position(100, 50)
    parent:set_scale(0.5, 0.5)
    w:set_position(10, 20)
    w:set_scale(2, 2)
    add_child(parent, w)
    check(mgr:show_sui(parent))
    frame()
    local box = { sbase.get_box_by_manager(w) }
    local expected = { 105, 60, 40, 30, 1, 1 }
    check_eq(#box, 6, "six values")
    for i = 1, 6 do check_eq(box[i], expected[i], "value " .. i) end
    local p = w:get_pos_by_manager()
    check_eq(p.x, 105)
    check_eq(p.y, 60)
    check(mgr:hide_sui(parent))
    frame()
end)

test("show_sui, hide_sui and the manager's references", function()
    local w = make_widget(T.custom, 10, 10)
    check_eq(mgr:show_sui(nil), false, "nil")
    check_eq(mgr:hide_sui(nil), false, "nil")
    check_eq(w:get_ref_count(), 1)
    check(mgr:show_sui(w))
    frame()
    check_eq(w:get_ref_count(), 2, "the root list holds it")
    check(mgr:show_sui(w, 0))
    frame()
    check_eq(w:get_ref_count(), 2, "shown again: still one reference of the list")
    check(mgr:hide_sui(w))
    frame()
    check_eq(w:get_ref_count(), 1, "hidden")
    check_eq(mgr:unload_lib(nil), false)
    check_eq(mgr:unload_lib("nothing"), true)
end)

test("resource switches", function()
    local lazy, budget = smanager.get_stexture_enable_lazy("ignored")
    check_eq(lazy, true)
    check_eq(budget, 2)
    check_eq(smanager.get_tex_factory_time(), 8)
    smanager.set_stexture_enable_lazy(false, 5)
    smanager.set_tex_factory_time(3)
    lazy, budget = smanager.get_stexture_enable_lazy()
    check_eq(lazy, false)
    check_eq(budget, 5)
    check_eq(smanager.get_tex_factory_time(), 3)
    smanager.set_stexture_enable_lazy(true, 2)
    smanager.set_tex_factory_time(8)
    check_eq(select("#", smanager.sprint("é")), 0)
    check_eq(select("#", smanager.sprint_ex("é")), 0)
    smanager.reload_all_textures()
    smanager.smooth_reload_all_textures(1, "a", "b")
    mgr:set_script_name("x")
    mgr:set_is_show_status(true)
    mgr:set_is_show_director_status(true)
    check_eq(type(smanager.smanager_get_cur_time()), "number")
end)

test("set_default_ui_path refuses names that leave the root", function()
    mgr:set_default_ui_path("ui/")
    for _, path in ipairs({ "/etc/", "ui/../../x/", "a\0b/" }) do
        mgr:set_default_ui_path(path)
        check(logged("set_default_ui_path: refused"), "logged for " .. path:gsub("%z", "\\0"))
    end
    mgr:set_default_ui_path(nil)
    -- Read back through the library spec's file of a bare library name.
    check(logged("refused"))
end)

test("load_lib: the root widget with the only reference", function()
    copy_to_read(demo_library, "ui/demo.sui")
    local screen = smanager.load_lib("ui/demo.sui:screen")
    check(screen, "built")
    check_eq(screen:get_type(), 6, "a component")
    check_eq(screen:get_ref_count(), 1, "the handle's only")
    check(mgr:show_sui(screen))
    frame()
    check_eq(screen:get_ref_count(), 2, "and the root list's")
    local other = push_again(screen)
    screen = nil
    full_gc()
    check_eq(other:get_ref_count(), 2, "the collected handle gave its reference back")
    check(mgr:hide_sui(other))
    frame()
    check_eq(other:get_ref_count(), 1, "off the screen")
end)

test("load_lib and down_lib without a library", function()
    check_eq(select("#", smanager.load_lib("nothing:here")), 0)
    check_eq(select("#", smanager.load_lib({})), 0)
    check_eq(select("#", smanager.down_lib("nothing:here", nil)), 0)
end)

-- Each error, then: nothing changed.
test("argument errors, exactly", function()
    local w = make_widget(T.custom, 10, 10)
    w:set_position(3, 4)
    local function state()
        return table.concat({ w:get_x(), w:get_y(), w:get_alpha(), w:get_ref_count(), tostring(w:is_show()),
                              tostring(w:receive_touch_event()), w:get_width(), #w:get_name() }, ",")
    end
    local before = state()
    local overload_show = "Wrong arguments for overloaded function 'sabstract_show'\n" ..
        "  Possible C/C++ prototypes are:\n" ..
        "    sui::sabstract::show()\n" ..
        "    sui::sabstract::show(long,int,int,int)\n" ..
        "    sui::sabstract::show(long,int)\n"
    local overload_show_sui = "Wrong arguments for overloaded function 'smanager_show_sui'\n" ..
        "  Possible C/C++ prototypes are:\n" ..
        "    sui::smanager::show_sui(sui::sbase *,unsigned int)\n" ..
        "    sui::smanager::show_sui(sui::sbase *)\n"
    local overload_next_frame = "Wrong arguments for overloaded function 'sbase_next_frame'\n" ..
        "  Possible C/C++ prototypes are:\n" ..
        "    sui::sbase::next_frame()\n" ..
        "    sui::sbase::next_frame(unsigned int)\n"
    local cases = {
        { function() return w:get_x(1) end, "Error in sui::sbase::get_x expected 1..1 args, got 2" },
        { function() w:set_touch_event(1) end,
          "Error in sui::sbase::set_touch_event (arg 2), expected 'bool' got 'number'" },
        { function() w:set_touch_event(nil) end,
          "Error in sui::sbase::set_touch_event (arg 2), expected 'bool' got 'nil'" },
        { function() w:set_alpha({}) end, "Error in sui::sabstract::set_alpha (arg 2), expected 'int' got 'table'" },
        { function() return w.get_x(mgr) end,
          "Error in sbase_get_x (arg 1), expected 'sui::sbase *' got 'sui::smanager *'" },
        { function() return w.get_x(nil) end, "Error in sui::sbase::get_x (arg 1), expected 'sui::sbase *' got 'nil'" },
        { function() w:set_parent(mgr) end,
          "Error in sbase_set_parent (arg 2), expected 'sui::sbase *' got 'sui::smanager *'" },
        { function() w:frame(-1) end, "number must not be negative" },
        { function() mgr:show_sui(w, -1) end, "number must not be negative" },
        { function() w:show(1) end, overload_show },
        { function() w:show(0, 1, {}, 3) end, overload_show },
        { function() mgr:show_sui() end, overload_show_sui },
        { function() mgr:show_sui({}) end, overload_show_sui },
        { function() w:next_frame("x") end, overload_next_frame },
        { function() sbase.find(w) end, "Error in sui::sbase::find expected 2..2 args, got 1" },
        { function() sbase.find({}, "a") end, "Error in sui::sbase::find (arg 1), expected 'sui::sbase *' got 'table'" },
        { function() sbase.find(mgr, "a") end, "Error in sbase_find (arg 1), expected 'sui::sbase *' got 'sui::smanager *'" },
        { function() sbase.find(nil, "a") end, "error in sui::sbase::find arg1 expected sbase* got nil" },
        { function() sbase.find(w, {}) end, "Error in sui::sbase::find (arg 2), expected 'char const *' got 'table'" },
        { function() sbase.find(w, nil) end, "Error in sui::sbase::find (arg 2), expected 'char const *' got 'nil'" },
        { function() sbase.get_parent() end, "Error in sui::sbase.get_parent expected 1..1 args, got 0" },
        { function() sbase.get_parent(1) end,
          "Error in sui::sbase.get_parent (arg 1), expected 'sui::sbase *' got 'number'" },
        { function() sbase.get_parent(mgr) end,
          "Error in sbase.get_parent (arg 1), expected 'sui::sbase *' got 'sui::smanager *'" },
        { function() sbase.get_parent(nil) end, "error in sui::sbase.get_parent arg1 expected sbase* got nil" },
        { function() sbase.get_box_by_manager(w, 1) end,
          "Error in sui::sbase.get_box_by_manager expected 1..1 args, got 2" },
        { function() sbase.get_box_by_manager(mgr) end,
          "Error in sbase.get_box_by_manager (arg 1), expected 'sui::sbase *' got 'sui::smanager *'" },
        { function() sbase.get_box_by_manager(nil) end, "error in sbase.get_box_by_manager arg1, expected sbase * got nil" },
        { function() smanager.load_lib("a", "b") end, "Error in sui::smanager::load_lib expected 1..1 args, got 2" },
        { function() smanager.down_lib("a") end, "Error in sui::smanager::load_lib expected 2..3 args, got 1" },
        { function() smanager.set_font_lazy_destroy_time(-1) end, "number must not be negative" },
        { function() mgr:set_event_script("a", "b", "c") end,
          "Error in sui::smanager::set_event_script expected 5..5 args, got 4" },
    }
    for i, case in ipairs(cases) do
        check_error(case[1], case[2], "case " .. i)
        check_eq(state(), before, "nothing changed after case " .. i)
    end
    check_eq(mgr:get_script_touch_only(), nil, "touch-only list untouched")
end)

test("swig_type and swig_equals", function()
    local w = make_widget(T.custom)
    check_eq(swig_type(nil), "nil")
    check_eq(swig_type(newproxy()), "userdata (unknown type)")
    check_eq(swig_equals(w, 1), nil)
    check_eq(swig_equals(w, make_widget(T.custom)), false)
    check_eq(swig_equals(w, push_again(w)), true)
end)

test("effects on the UI clock", function()
    local w = make_widget(T.custom, 10, 10)
    -- A move of 100 ms, then from its end a pause of 50 ms, then an
    -- execute with the widget's id.
    executed = {}
    function on_execute(id) executed[#executed + 1] = id end
    local move = w:move_to(0, 100, 0, 100)
    local pause = w:pause(move, 50)
    local exec = w:execute(pause, "on_execute", 0)
    check(move > 0 and pause > move and exec > pause, "ids")
    frame(16) -- every effect without a predecessor starts here
    frame(50)
    check_eq(w:get_x(), 50, "half way")
    frame(50)
    check_eq(w:get_x(), 100, "at the target")
    check_eq(#executed, 0, "not before the pause")
    frame(16) -- the pause starts
    frame(50)
    frame(16) -- the execute starts and, with no delay, runs
    check_eq(#executed, 1, "executed once")
    check_eq(executed[1], w:get_pid(), "with the widget's id")

    -- Durations 0 and negative end at the target on the first update.
    w:alpha(0, 0, 100, 0)
    w:scale(0, 1, 1, 3, 3, -20)
    frame(16)
    check_eq(w:get_alpha(), 100, "alpha")
    check_eq(w:get_scale_x(), 3, "scale")

    -- A chain cleared halfway does nothing more.
    local a = w:alpha(0, 0, 10, 20)
    w:alpha(a, 10, 200, 20)
    w:clear_effect()
    frame(16)
    frame(50)
    check_eq(w:get_alpha(), 100, "cleared chain")
    -- An after id of nothing starts at once.
    w:alpha(12345678, 0, 7, 0)
    frame(16)
    check_eq(w:get_alpha(), 7, "unknown after id")
end)
