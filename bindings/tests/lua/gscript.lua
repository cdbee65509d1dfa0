-- gscript with the script manager driven by frame(ms); the read path holds
-- "scripts/hello.lua" and "scripts/broken.lua".
test("engine name", function()
    check_eq(gscript.set_engine_name_script(nil), false, "nil")
    check_eq(gscript.set_engine_name_script("tessavine_script"), true, "name")
end)

test("per-frame functions: from the next frame on, with the frame time, until removed", function()
    seconds = {}
    function per_frame(dt) seconds[#seconds + 1] = dt end
    check_eq(gscript.add_script(0, "per_frame"), true, "add")
    frame(250)
    frame(500)
    check_eq(#seconds, 2, "called once a frame")
    check_eq(seconds[1], 0.25, "frame time in seconds")
    check_eq(seconds[2], 0.5, "frame time in seconds")
    check_eq(gscript.remove_script(0, "per_frame"), true, "remove")
    frame(100)
    check_eq(#seconds, 2, "not called after removal")
    check_eq(gscript.add_script(7, "per_frame"), true, "other kinds are per frame too")
    frame(100)
    check_eq(#seconds, 3, "kind 7")
    gscript.remove_script(7, "per_frame")
    frame(100)
end)

test("creation functions run once per create_script", function()
    created = 0
    function on_create() created = created + 1 end
    check_eq(gscript.add_script(1, "on_create"), true, "add")
    check_eq(gscript.create_script(), true, "create")
    check_eq(created, 1, "once")
    gscript.create_script()
    check_eq(created, 2, "again on every call")
    frame(100)
    check_eq(created, 2, "not per frame")
    gscript.remove_script(1, "on_create")
    gscript.create_script()
    check_eq(created, 2, "removed")
end)

test("nil names are refused", function()
    check_eq(gscript.add_script(0, nil), false, "add")
    check_eq(gscript.remove_script(0, nil), false, "remove")
end)

test("run", function()
    hello = nil
    check_eq(gscript.run("scripts/hello.lua"), true, "found")
    check_eq(hello, "world", "ran")
    check_eq(gscript.run("scripts/missing.lua"), false, "found nowhere")
    check_eq(gscript.run(""), false, "empty")
    check_eq(gscript.run(nil), false, "nil")
    check_eq(gscript.run("scripts/broken.lua"), false, "failed")
end)

test("argument errors", function()
    check_error(function() gscript.run() end, "Error in run expected 1..1 args, got 0")
    check_error(function() gscript.add_script("x", "f") end, "Error in add_script (arg 1), expected 'int' got 'string'")
    check_error(function() gscript.add_script(0, {}) end,
        "Error in add_script (arg 2), expected 'char const *' got 'table'")
    check_error(function() gscript.create_script(1) end, "Error in create_script expected 0..0 args, got 1")
end)
