-- gtime on a fake clock; frame(ms) advances it and runs one frame.
events = {}
function note(what, id) events[#events + 1] = what .. ":" .. id end
function tick(id) note("tick", id) end
function finish(id) note("finish", id) end
function taken() local e = table.concat(events, " ") events = {} return e end
function frames(n, ms) for _ = 1, n do frame(ms) end end

test("create with an empty or nil tick name answers 0", function()
    check_eq(gtime.create("", 100, 1), 0, "empty")
    check_eq(gtime.create(nil, 100, 1, "finish"), 0, "nil")
    frames(5, 100)
    check_eq(taken(), "", "nothing ran")
end)

test("count 2 with a finish function: two ticks, then the finish, all with the id", function()
    local id = gtime.create("tick", 100, 2, "finish")
    check(id > 0, "an id")
    frames(5, 100)
    check_eq(taken(), "tick:" .. id .. " tick:" .. id .. " finish:" .. id)
    check_eq(gtime.start(id), false, "finished timers are gone")
end)

test("three-argument form has no finish call; count 0 finishes at once", function()
    local a = gtime.create("tick", 100, 1)
    local b = gtime.create("tick", 100, 0, "finish")
    frames(3, 100)
    check_eq(taken(), "tick:" .. a .. " finish:" .. b)
end)

test("unknown ids: stop answers true, start and pause false", function()
    check_eq(gtime.stop(12345), true, "stop")
    check_eq(gtime.start(12345), false, "start")
    check_eq(gtime.pause(12345), false, "pause")
    check_eq(gtime.pause(-1), false, "negative id")
end)

test("pause, start and stop of a running timer", function()
    local id = gtime.create("tick", 100, -1)
    frames(2, 100)
    check_eq(taken(), "tick:" .. id .. " tick:" .. id, "running")
    check_eq(gtime.pause(id + 0.7), true, "ids are truncated")
    frames(5, 100)
    check_eq(taken(), "", "paused")
    check_eq(gtime.start(id), true, "start")
    frames(1, 100)
    check_eq(taken(), "tick:" .. id, "running again")
    check_eq(gtime.stop(id), true, "stop")
    frames(5, 100)
    check_eq(taken(), "", "stopped")
    check_eq(gtime.start(id), false, "a stopped timer is forgotten")
    check_eq(gtime.pause(id), false, "a stopped timer is forgotten")
end)

test("argument errors", function()
    local overload = "Wrong arguments for overloaded function 'create'\n" ..
        "  Possible C/C++ prototypes are:\n" ..
        "    create(char const *,int,int,char const *)\n" ..
        "    create(char const *,int,int)\n"
    check_error(function() gtime.create() end, overload, "no arguments")
    check_error(function() gtime.create("tick", 100) end, overload, "two")
    check_error(function() gtime.create("tick", "x", 1) end, overload, "not a number")
    check_error(function() gtime.create("tick", 1, 1, "f", 5) end, overload, "five")
    check_error(function() gtime.pause("x") end, "Error in pause (arg 1), expected 'long long' got 'string'")
    check_error(function() gtime.stop() end, "Error in stop expected 1..1 args, got 0")
    check_error(function() gtime.start({}) end, "Error in start (arg 1), expected 'long long' got 'table'")
end)
