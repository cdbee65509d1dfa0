-- The application's UI event bridge with real script functions: what each
-- event hands its function, what counts as handled, the touch-only rule,
-- the button click and the widget's lifetime during its script.
local mgr = smanager.smanager_get_instance()

-- Every argument a handler received, in order (tables copied with their
-- keys in the order they are read back here).
local function record()
    got = nil
    return function(...)
        got = { n = select("#", ...), ... }
        return answer
    end
end

local function fields(t, keys)
    local parts = {}
    for _, k in ipairs(keys) do parts[#parts + 1] = k .. "=" .. tostring(t[k]) end
    return table.concat(parts, " ")
end

test("every event: what the function receives", function()
    local w = make_widget(16, 10, 10)
    local d = make_widget(16, 10, 10)
    local id, did = w:get_pid(), d:get_pid()
    handler = record()
    local touches = "1:7,1.5,2.5,3.5,4.5 2:8,10,20,30,40"
    local function touch_text(t)
        local parts = {}
        for i, e in ipairs(t) do
            parts[#parts + 1] = i .. ":" .. table.concat({ e.vid, e.cur_x, e.cur_y, e.pre_x, e.pre_y }, ",")
        end
        return table.concat(parts, " ")
    end
    local cases = {
        { "touch_begin", { w }, "type=begin id=" .. id, touches },
        { "touch_move", { w }, "type=move id=" .. id, touches },
        { "touch_cancel", { w }, "type=canel id=" .. id, touches },
        { "touch_end", { w }, "type=end id=" .. id, touches },
        { "touch_begin", { nil }, "type=begin id=0", touches },
        { "touch_end_none", { w }, "type=end id=" .. id, "" },
        { "drag_start", { w, d }, "id=" .. id .. " did=" .. did .. " type=drag_start" },
        { "drag_cancel", { w, d }, "id=" .. id .. " did=" .. did .. " type=drag_canel" },
        { "drag_enter", { w, d }, "type=drag_enter id=" .. id .. " did=" .. did, touches },
        { "drag_out", { w, d }, "id=" .. id .. " did=" .. did .. " type=drag_out" },
        { "drag_end", { nil, d }, "id=0 did=" .. did .. " type=drag_end" },
        { "play_end", { w }, "id=" .. id .. " type=play_end" },
        { "frame", { w, -3 }, "id=" .. id .. " frame=-3" },
        { "move_end", { w }, "type=move_effect_end id=" .. id },
        { "keyboard_will_show", { w, -120, 250 }, "id=" .. id .. " type=will_show tary=-120 duration=250" },
        { "keyboard_did_show", { w, 0, 250 }, "id=" .. id .. " type=did_show tary=0 duration=250" },
        { "keyboard_will_hide", { w, 0, 4000000000 }, "id=" .. id .. " type=will_hide tary=0 duration=4000000000" },
        { "keyboard_did_hide", { w, 0, 1 }, "id=" .. id .. " type=did_hide tary=0 duration=1" },
        { "stemp_progress", { nil, "bag", 1000, 250 }, "type=prpcess name=bag allsize=1000 cursize=250" },
        -- plain values
        { "focus", { w }, { id, "foucs" } },
        { "unfocus", { w }, { id, "unfocus" } },
        { "onenter", { w }, { id, "onenter" } },
        { "onchange", { w }, { id, "onchange" } },
        { "oninsert", { w, "héllo" }, { id, "oninsert", "héllo" } },
        { "oninsert", { w, nil }, { id, "oninsert" } },
        { "ondelete", { w, "é" }, { id, "ondelete", "é" } },
        { "object_value", { w, -9 }, { id, -9 } },
        { "object", { w }, { id, 0 } },
        { "conveyed", { w }, { id } },
        { "execute", { w }, { id } },
        { "cache_done", { nil, 42 }, { 42 } },
        { "reach_status", { nil, 2 }, { 2 } },
    }
    local order = { "type", "id", "did", "frame", "tary", "duration", "name", "allsize", "cursize" }
    for i, case in ipairs(cases) do
        local event, args, want = case[1], case[2], case[3]
        got = nil
        raise(event, "handler", args[1], args[2], args[3], args[4])
        check(got, event .. " called")
        if type(want) == "string" then
            check_eq(got.n, 1, event .. ": one value")
            local t = got[1]
            local keys = {}
            for _, k in ipairs(order) do if t[k] ~= nil then keys[#keys + 1] = k end end
            local seen = 0
            for k in pairs(t) do if type(k) == "string" then seen = seen + 1 end end
            check_eq(seen, #keys, event .. ": no other fields")
            -- the expected text lists the fields in the bridge's order
            local listed = {}
            for part in want:gmatch("[^ ]+") do listed[#listed + 1] = part:match("^([^=]+)") end
            check_eq(fields(t, listed), want, event)
            check_eq(touch_text(t), case[4] or "", event .. " touches")
        else
            check_eq(got.n, #want, event .. ": value count")
            for k = 1, #want do check_eq(got[k], want[k], event .. " value " .. k) end
        end
    end
end)

test("only the boolean true is handled", function()
    local w = make_widget(16, 10, 10)
    for _, case in ipairs({ { true, true }, { false, false }, { 1, false }, { "yes", false }, { nil, false } }) do
        answer = case[1]
        handler = record()
        check_eq(raise("touch_begin", "handler", w), case[2], tostring(case[1]))
    end
    function nothing() end
    check_eq(raise("touch_begin", "nothing", w), false, "no result")
    answer = nil
end)

test("names that find nothing, fail or are missing", function()
    local w = make_widget(16, 10, 10)
    ui = { events = {} }
    function ui.events.on(ev) return true end
    check_eq(raise("touch_begin", "ui.events.on", w), true, "dotted name")
    check_eq(raise("touch_begin", "ui.missing.on", w), false, "missing step")
    check(logged("LUA FEILD, NOT FIND FUNCTION: ui.missing.on"), "logged")
    ui.value = 5
    check_eq(raise("touch_begin", "ui.value", w), false, "not a function")
    check(logged("[DAT ERROR]:ui.value function is not exits"))
    function fails(ev) error("secret typed text") end
    check_eq(raise("oninsert", "fails", w, "password1"), false, "raises")
    check(logged("[DAT ERROR]:CALL DAT M FUNCTION fails error"))
    check(not logged("password1"), "no event text in the log")
    check_eq(raise("touch_begin", "", w), false, "empty name")
    check_eq(raise("touch_begin", nil, w), false, "no name")
end)

test("the read event hands the widget as its own class with a reference", function()
    local w = make_widget(16, 10, 10)
    handler = record()
    raise("stemp_read", "handler", w)
    check_eq(got[1].type, "read")
    check(swig_equals(got[1].handle, w), "the widget")
    check_eq(w:get_ref_count(), 2, "the event's handle holds one")
    got = nil
    full_gc()
    check_eq(w:get_ref_count(), 1, "given back when collected")
    handler = record()
    raise("stemp_read", "handler", nil)
    check_eq(got[1].type, "read")
    check_eq(got[1].handle, nil, "no widget: nil")
end)

test("a handler that lets its widget go frees nothing under the call", function()
    victim = make_widget(16, 10, 10)
    counts = {}
    function drop(ev)
        victim = nil
        full_gc()
        counts[#counts + 1] = held_count()
    end
    keep(victim)
    raise("touch_end", "drop", true)
    check_eq(counts[1], 1, "the bridge's own reference keeps it")
end)

test("the button click", function()
    local button = make_widget(9, 10, 10)
    local check_box = make_widget(13, 10, 10)
    function on_end() return true end
    calls()
    raise("touch_end", "on_end", check_box)
    check_eq(calls(), "", "no sound file, check box")
    raise("touch_end", "on_end", button)
    check_eq(calls(), "", "no sound file on disk")
    put_read("sound/0.mp3", "mp3")
    raise("touch_end", "on_end", check_box)
    check_eq(calls(), "", "a check box plays nothing")
    raise("touch_end", "nowhere.to.be.found", button)
    local played = calls()
    check(played:find("playEffect") and played:find("sound/0.mp3"), "played: " .. played)
    check(not played:find("|"), "once")
    raise("touch_end", "on_end", nil)
    check_eq(calls(), "", "the UI root plays nothing")
    raise("touch_begin", "on_end", button)
    check_eq(calls(), "", "only at the end")
end)

-- Real touches through the engine on widgets A (top left) and B.
test("the touch-only rule", function()
    put_read("sound/0.mp3", "mp3")
    log = {}
    local function note(tag) return function(ev) log[#log + 1] = tag .. ":" .. ev.type; return true end end
    a_begin, a_end, b_end, b_cancel = note("A"), note("A"), note("B"), note("B")
    root_begin, root_end, root_cancel = note("root"), note("root"), note("root")
    local A, B = make_widget(9, 20, 20), make_widget(9, 20, 20)
    B:set_position(30, 30)
    for _, w in ipairs({ A, B }) do w:set_touch_event(true) end
    A:set_script_begin("a_begin")
    A:set_script_end("a_end")
    -- B has no begin function: it takes the touch for its end function.
    B:set_script_end("b_end")
    B:set_script_canel("b_cancel")
    mgr:show_sui(A)
    mgr:show_sui(B)
    frame()
    local function run(x, y)
        log = {}
        calls()
        tap(x, y)
        frame()
        return table.concat(log, " "), calls() ~= ""
    end
    -- Without the rule: the root first (its begin consumes nothing here: it
    -- answers false), then the widget.
    mgr:set_event_script("root_begin_false", "", "root_cancel", "root_end")
    function root_begin_false(ev) log[#log + 1] = "root:" .. ev.type end
    local seen, sound = run(5, 5)
    check_eq(seen, "root:begin A:begin A:end root:end", "no rule")
    check(sound, "the button clicks")

    mgr:set_script_touch_only(A)
    seen, sound = run(5, 5)
    -- The root's refused end cancels its touches: its cancel function runs.
    check_eq(seen, "A:begin A:end root:canel", "A on top: A as usual, the root's begin and end not called")
    seen, sound = run(35, 35)
    check_eq(seen, "B:canel root:canel", "B: no end, a cancel instead")
    check(not sound, "blocked: no click")

    mgr:set_script_touch_only(mgr)
    seen = run(35, 35)
    check_eq(seen, "root:begin B:canel root:end", "the root on top: its functions, B cancelled")

    mgr:clear_all_script_touch_only()
    mgr:set_event_script("", "", "", "")
    mgr:hide_sui(A)
    mgr:hide_sui(B)
    frame()
end)

-- A real drag over a drop target whose function answers false, then true:
-- asked on every move until it answers true, then not again until the
-- dragged widget leaves it.
test("drag enter is asked again until it answers true", function()
    local dragged, target = make_widget(16, 4, 4), make_widget(16, 20, 20)
    target:set_position(30, 30)
    target:set_touch_event(true)
    target:set_script_drag_enter("on_enter")
    target:set_script_drag_out("on_out")
    log = {}
    local answers = { false, true }
    function on_enter(ev)
        log[#log + 1] = "enter:" .. tostring(answers[1]) .. ":" .. #ev
        check_eq(ev.did, dragged:get_pid(), "the dragged widget")
        check_eq(ev.id, target:get_pid(), "the target")
        return table.remove(answers, 1)
    end
    function on_out(ev)
        log[#log + 1] = "out"
        return true
    end
    check(mgr:show_sui(target))
    frame()
    check(mgr:drag_start(dragged, nil))
    frame()
    touch("begin", 1, 35, 35)
    touch("move", 1, 35, 35)
    check_eq(table.concat(log, " "), "enter:false:1", "asked, refused")
    touch("move", 1, 36, 36)
    check_eq(table.concat(log, " "), "enter:false:1 enter:true:1", "asked again, accepted")
    touch("move", 1, 37, 38)
    touch("move", 1, 40, 40)
    check_eq(#log, 2, "entered: not asked again")
    touch("move", 1, 5, 5)
    check_eq(table.concat(log, " ", 3), "out", "left: drag out")
    answers = { true }
    touch("move", 1, 35, 35)
    check_eq(table.concat(log, " ", 4), "enter:true:1", "back over it: asked again")
    touch("end", 1, 35, 35)
    frame()
    check(not dragged:is_show(), "no source: the dragged widget hidden")
    check(mgr:hide_sui(target))
    frame()
    check_eq(target:get_ref_count(), 1, "the target's references given back")
    check_eq(dragged:get_ref_count(), 1, "the dragged widget's references given back")
end)
