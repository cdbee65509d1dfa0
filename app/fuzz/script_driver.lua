-- The script fuzz target's driver, on the module catalogue: each input is a
-- little program of module calls, frames, touches and collections over a
-- shown widget tree of every class. Its bytes choose the function or method,
-- the object and each argument (junk, objects, numbers, texts, and the
-- callbacks below, as functions or by name). The callbacks run when the
-- client calls them back (widget events, timers, per-frame functions): they
-- call further module functions from inside the call-back, take widgets
-- off the tree and out of their parents, and collect garbage.
--
-- The host gives frame(), touch(kind, id, x, y), view_width, view_height
-- and swig_classes.
fuzz = {}

local mgr = smanager.smanager_get_instance()

-- Never called: these end the game, or open connections to hosts that
-- the input could name.
local never = {
    ["sapp.quit"] = true, ["sapp.assert_quit"] = true,
    ["gnet.connect"] = true, ["gnet.async_connect"] = true, ["gupdate.create"] = true,
}

local callables = {}
for _, f in ipairs(catalogue.functions()) do
    if not never[f.name] then callables[#callables + 1] = { name = f.name, fn = f.fn } end
end
for _, cls in ipairs(catalogue.classes()) do
    for _, m in ipairs(cls.methods) do
        callables[#callables + 1] = { name = m.name, fn = m.fn, class = cls.table, gc = m.key == "__gc" }
    end
end

local callback_names = { "fuzz_callback_1", "fuzz_callback_2", "fuzz_callback_3" }
local texts = {
    catalogue.text, "", "ui/demo.sui:screen", "ui/demo.sui", "sound/click.wav", "ani/eff/click.sad",
    "net/demo.des", "a.b", "fuzz_callback_1", "fuzz_callback_2", "fuzz_callback_3",
}

-- The input, read a byte at a time (0 once it is used up).
local input, at = "", 1
local function byte()
    local b = input:byte(at) or 0
    at = at + 1
    return b
end
local function left() return at <= #input end

local pool, roots, junk = {}, {}, {}

local function pick(list)
    if #list == 0 then return nil end
    return list[byte() % #list + 1]
end

local depth = 0
local value

-- A few actions of a callback: module calls from inside it, widgets taken
-- off, a collection.
local function callback(...)
    if depth > 3 then return true end
    depth = depth + 1
    for _ = 1, byte() % 4 do
        local what = byte() % 4
        if what == 0 then
            fuzz.call()
        elseif what == 1 then
            local w = pick(pool)
            if catalogue.is_widget(w) then
                pcall(mgr.hide_sui, mgr, w)
                pcall(w.remove_parent, w)
            end
        elseif what == 2 then
            local w, child = pick(pool), pick(pool)
            if catalogue.is_widget(w) then pcall(w.remove_child, w, child) end
        else
            collectgarbage("collect")
        end
    end
    depth = depth - 1
    return byte() % 2 == 0
end
for _, name in ipairs(callback_names) do _G[name] = callback end

-- A number from the input: small integers, halves, and 32-bit values.
local function number()
    local kind = byte() % 4
    if kind == 0 then return byte() - 128 end
    if kind == 1 then return (byte() * 256 + byte()) / 2 end
    if kind == 2 then return byte() * 16777216 + byte() * 65536 + byte() * 256 + byte() - 2147483648 end
    return byte() % 8
end

function value()
    local kind = byte() % 8
    if kind == 0 then return pick(junk).value end
    if kind == 1 or kind == 2 then return pick(pool) end
    if kind == 3 or kind == 4 then return number() end
    if kind == 5 then return pick(texts) end
    if kind == 6 then return callback end
    return byte() % 2 == 0
end

-- One call: a function or a method (on an object of its class, now and
-- then on anything), with up to six arguments.
function fuzz.call()
    local c = callables[(byte() * 256 + byte()) % #callables + 1]
    local args, n = {}, byte() % 7
    for i = 1, n do args[i] = value() end
    if c.class and not c.gc and byte() % 8 ~= 0 then
        local receivers = {}
        for _, object in ipairs(pool) do
            if catalogue.is_a(object, c.class) then receivers[#receivers + 1] = object end
        end
        local receiver = pick(receivers)
        if receiver then
            n = n + 1
            table.insert(args, 1, receiver)
        end
    end
    local ok, err = pcall(c.fn, unpack(args, 1, n))
    if not ok and type(err) ~= "string" then error(c.name .. " raised a " .. type(err), 0) end
end

-- The methods that name the script function a widget calls back
-- (set_script_begin, set_script_play_end...), from the class tables.
local callback_setters = {}
do
    local seen = {}
    for _, cls in ipairs(catalogue.classes()) do
        for _, m in ipairs(cls.methods) do
            if m.key:find("^set_script_") and m.key ~= "set_script_touch_only" and not seen[m.key] then
                seen[m.key] = true
                callback_setters[#callback_setters + 1] = m.key
            end
        end
    end
    table.sort(callback_setters)
end

-- A new tree whose widgets take touches and drags and call the callbacks
-- back, which the input picks, for every event they have.
local function new_tree()
    catalogue.hide_tree(roots)
    pool, roots = catalogue.show_tree(view_width, view_height)
    for _, w in ipairs(pool) do
        if catalogue.is_widget(w) then
            pcall(w.set_touch_event, w, true)
            pcall(w.set_drag_event, w, true)
            for _, key in ipairs(callback_setters) do
                local set = w[key]
                if set then pcall(set, w, pick(callback_names)) end
            end
        end
    end
end

local kinds = { "begin", "move", "end", "cancel" }

-- The long text of the junk: 4 kB, so that one call takes milliseconds
-- and an input many of them (the junk-argument test gives every function
-- 70 kB).
local long_text = string.rep("x", 4096)

-- One input: at most 64 steps and 8 frames, then the tree goes.
function fuzz.run(bytes)
    input, at = bytes, 1
    junk = catalogue.junk_with_handles(long_text)
    new_tree()
    local frames = 0
    for _ = 1, 64 do
        if not left() then break end
        local op = byte() % 8
        if op <= 3 then
            fuzz.call()
        elseif op == 4 and frames < 8 then
            frames = frames + 1
            frame()
        elseif op == 5 then
            touch(kinds[byte() % 4 + 1], byte() % 4 + 1, byte() % view_width, byte() % view_height)
        elseif op == 6 then
            collectgarbage("collect")
        elseif op == 7 then
            new_tree()
        end
    end
    frame()
    for id = 1, 4 do touch("cancel", id, 0, 0) end
    catalogue.hide_tree(roots)
    pool, roots, junk = {}, {}, {}
    collectgarbage("collect")
end
