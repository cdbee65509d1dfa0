-- End to end from the scripts' side: run as logic/e.sdt by the real client
-- against tools/peer/demo_server.py. Prints "ok <name>" or "FAIL <name>"
-- per check and "E2E DONE" when every awaited event has come.
local pending = {}
local function check(name, cond, detail)
    print((cond and "ok " or "FAIL ") .. name .. (detail and (" " .. tostring(detail)) or ""))
end
local function await(name) pending[name] = true end
local function done(name)
    pending[name] = nil
    if next(pending) == nil then print("E2E DONE") end
end
local function count(...) return select("#", ...) end

-- Start-up: the modules were open when config/init.config ran.
check("modules open before init.config", init_saw_gnet == "table" and init_saw_gtime == "table")
check("os has time functions only", os.execute == nil and os.getenv == nil and os.remove == nil and type(os.time) == "function")

-- gnet without a server.
check("load_des", gnet.load_des("net/demo.des", true) == true)
check("load_des of a missing file", gnet.load_des("net/none.des", true) == false)
check("asyc_load_des answers false", gnet.asyc_load_des("net/demo.des", true) == false)
check("url_to_ip", gnet.url_to_ip("example.org") == "")
check("get_mac is a string", type(gnet.get_mac()) == "string")
check("async_connect with an empty host", gnet.async_connect("", server_port) == nil)
check("connect with a nil port", gnet.connect("127.0.0.1", nil) == nil)
check("close nil", gnet.close(nil) == false)
check("send on nil", gnet.send(nil, 1000, "x") == false)
local ok, err = pcall(gnet.send, nil, -1)
check("send with a negative id", not ok and err == "number must not be negative", err)
ok, err = pcall(gnet.send, 5, 1000)
check("send on a number", not ok and err == "Error in send (arg 1), expected 'clib::session *' got 'number'", err)
ok, err = pcall(gnet.set_net_event, "a", "b")
check("set_net_event with two names", not ok and string.find(err, "Wrong arguments for overloaded function 'set_net_event'", 1, true) ~= nil, err)

-- Event functions; the close name starts wrong and is fixed with nils around it.
local sessions = {}   -- by id: {handle=..., role=...}
local events = {}
check("set_net_event", gnet.set_net_event("on_connect", "on_error", "no_such_close", "on_timeout") == true)
check("set_net_event with nils", gnet.set_net_event(nil, nil, "on_close") == true)

local function role(id) return sessions[id] and sessions[id].role or "?" end

function on_connect(...)
    local id, s = ...
    local r = role(id)
    check("connect passes two arguments (" .. r .. ")", count(...) == 2)
    check("connect id is the handle's id (" .. r .. ")", type(id) == "number" and id == s:get_id())
    check("connect handle is the same session (" .. r .. ")", swig_equals(s, sessions[id].handle))
    check("session ids are object ids, not addresses", id > 0 and id < 4294967296)
    if r == "main" then
        gnet.send(s, 1000, "tester", 41)
    elseif r == "silent" then
        check("time-out is kept", s:get_time_out() == 50)
        gnet.send(s, 1007)
    elseif r == "blocking" then
        check("no connect event for a blocking connect", false)
    end
end

function on_error(...)
    local id, s, bits = ...
    local r = role(id)
    events[#events + 1] = "error " .. r .. " " .. tostring(bits)
    check("error passes three arguments (" .. r .. ")", count(...) == 3)
    if r == "refused" then
        check("refused connect reports bit 4", bits == 4, bits)
        done("refused")
    end
end

function on_close(...)
    local id, s = ...
    local r = role(id)
    check("close passes two arguments (" .. r .. ")", count(...) == 2 and id == s:get_id())
    if r == "refused" then check("no close after a failed connect", false) end
    done("close " .. r)
end

function on_timeout(...)
    local id, s = ...
    local r = role(id)
    check("time-out passes two arguments (" .. r .. ")", count(...) == 2)
    check("time-out comes for the silent session", r == "silent", r)
    if not sessions[id].timed_out then
        sessions[id].timed_out = true
        gnet.close(s)
        done("timeout")
    end
end

-- Message functions of module demo.
demo = {}
local main

function demo.welcome(...)
    local text, version, visitor = ...
    check("welcome has three values", count(...) == 3)
    check("welcome text", text == "hello tester", text)
    check("welcome version", version == 41, version)
    local who = {name = "n", level = -3, bag = {{id = 1}, {id = 2, name = "b", count = 70000}},
                 best = "not a table", scores = {1, "2", "x"}, extra = 9}
    who[1] = "a number key"
    who[2.5] = "another"
    -- c 300 -> 44, uc -3 -> 253, s 70000 -> 4464, us "12" -> 12, i 5e9 -> max,
    -- u -3 -> 0, f inf, d NaN, l -inf -> int64 min, text 5 -> "5"
    gnet.send(main, 1002, "yes", 300, -3, 70000, "12", 5e9, -3, 1 / 0, 0 / 0, -1 / 0, 5, {1, "x", 3}, who)
    done("welcome")
end

function demo.all_types_back(...)
    local b, c, uc, s, us, i, u, f, d, l, text, nums, who = ...
    check("all types: thirteen values", count(...) == 13)
    check("bool from a string is false", b == false)
    check("s8 from 300 is 44", c == 44, c)
    check("u8 from -3 is 253", uc == 253, uc)
    check("s16 from 70000 is 4464", s == 4464, s)
    check("u16 from the string 12 is 12", us == 12, us)
    check("s32 from 5e9 clamps", i == 2147483647, i)
    check("u32 from -3 is 0", u == 0, u)
    check("float from inf", f == 1 / 0, f)
    check("double NaN stays NaN", d ~= d, d)
    check("int64 from -inf clamps", l == -9223372036854775808, l)
    check("string from a number", text == "5", text)
    check("array with a non-number", #nums == 3 and nums[1] == 1 and nums[2] == 0 and nums[3] == 3)
    check("structure name", who.name == "n")
    check("structure u8 member from -3", who.level == 253, who.level)
    check("array of structures", #who.bag == 2 and who.bag[1].id == 1 and who.bag[1].name == nil and who.bag[2].count == 4464)
    check("structure from a non-table is empty", type(who.best) == "table" and next(who.best) == nil)
    check("extra keys are not sent", who.extra == nil and who[1] == nil)
    check("array inside a structure", #who.scores == 3 and who.scores[2] == 2 and who.scores[3] == 0)
    -- A tree that contains itself is refused and nothing is sent; one
    -- deeper than the nesting cap too; a modest one goes and comes back.
    local loop = {name = "loop"}
    loop.child = loop
    check("self-containing structure is not sent", gnet.send(main, 1012, loop) == false)
    local kids = {name = "kids"}
    kids.kids = {kids}
    check("self-containing array is not sent", gnet.send(main, 1012, kids) == false)
    local function chain(n)
        local root = {name = "0"}
        local at = root
        for k = 1, n do at.child = {name = tostring(k)}; at = at.child end
        return root
    end
    check("a tree deeper than the cap is not sent", gnet.send(main, 1012, chain(40)) == false)
    check("a modest tree is sent", gnet.send(main, 1012, chain(10)) == true)
    gnet.send(main, 1010, "partial")
    done("all types")
end

function demo.partial(...)
    local a, b, c = ...
    check("a short body gives false for missing fields", count(...) == 3 and a == 7 and b == false and c == false)
    gnet.send(main, 1010, "shapes")
    done("partial")
end

function demo.shapes(l, m, who)
    check("a list for a plain field is an empty table", type(l) == "table" and next(l) == nil)
    check("a map for a plain field is an empty table", type(m) == "table" and next(m) == nil)
    check("unknown member ids are left out", who.name == "ann" and who[99] == nil)
    for k, v in pairs(who) do
        if v == "stray" then check("unknown member ids are left out", false) end
    end
    check("nested arrays of structures", who.bag[1].name == "cup" and who.bag[1].count == 2 and who.scores[1] == 4)
    -- Nothing is called for the scene message, nor for undescribed ids or
    -- functions that do not exist; the pong after them still arrives.
    gnet.send(main, 1010, "scene")
    gnet.send(main, 1010, "unknown")
    gnet.send(main, 1010, "bulk 1")
    gnet.send(main, 1004, 1)
    gnet.send(main, 1004, 2)
    done("shapes")
end

scene = {}
function scene.get_scene_data_info() check("scene message reaches no script", false) end

function demo.tree_back(root)
    local depth, at = 0, root
    while at.child do depth = depth + 1; at = at.child end
    check("a tree comes back whole", depth == 10 and at.name == "10", depth)
    done("tree")
end

local pongs = 0
function demo.pong(seq, big, huge, low)
    pongs = pongs + 1
    if pongs == 1 then
        check("first pong", seq == 1)
        error("a failing message function")
    end
    check("a failing function is called again", seq == 2, seq)
    check("u32 4294967295 arrives as -1", big == -1, big)
    check("int64 arrives as the nearest double", huge == 9007199254740992, huge)
    check("s8 -128", low == -128, low)
    gnet.send(main, 1006)   -- the server closes: error 2 then close
    done("pong")
end

-- A timer of the gtime module.
function tick(id) done("timer") end
await("timer")
gtime.create("tick", 10, 1)

await("welcome"); await("tree"); await("all types"); await("partial"); await("shapes"); await("pong"); await("close main")
await("timeout"); await("close silent"); await("refused"); await("close blocking")

-- What is still awaited near the end of the run (for the test's output).
function report_pending()
    for name in pairs(pending) do print("still awaiting " .. name) end
end
gtime.create("report_pending", 10000, 1)

local function open(r, async)
    local s
    if async then s = gnet.async_connect(server_host, server_port) else s = gnet.connect(server_host, server_port) end
    check("session made (" .. r .. ")", s ~= nil)
    if s then sessions[s:get_id()] = {handle = s, role = r} end
    return s
end
main = open("main", true)
-- The keep-alive interval is set before the connect completes: the
-- session arms its timer when it connects and whenever data arrives.
local silent = open("silent", true)
if silent then silent:set_time_out(50) end
local blocking = open("blocking", false)
check("a blocking connect gives a connected session", blocking ~= nil)
if blocking then gnet.close(blocking) end
local refused = gnet.async_connect("127.0.0.1", refused_port)
check("session made (refused)", refused ~= nil)
if refused then sessions[refused:get_id()] = {handle = refused, role = "refused"} end
local ids = {}
for id in pairs(sessions) do ids[#ids + 1] = id end
check("session ids differ", #ids == 4)
