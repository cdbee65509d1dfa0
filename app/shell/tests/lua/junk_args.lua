-- Every module function and every method of every class, found by the
-- catalogue, called with junk in each argument place (and in all of them
-- at once) while widgets of every class are shown; after each module and
-- each class a few frames run with touches over the view. Only a Lua error
-- may come back from a call. The results go to `junk_report` for the C++
-- side: counts, and the calls that raised something else than a message.
--
-- The host gives frame() (false once the director has ended), touch(kind,
-- id, x, y) with view points, view_width, view_height, seconds() (real
-- time) and calling(name), which names the function being called to the
-- test's memory watch.
-- These end the game: they run last, after the frames.
local ends_the_game = { ["sapp.quit"] = true, ["sapp.assert_quit"] = true }

junk_report = { calls = 0, raised = 0, functions = 0, methods = 0, classes = 0, frames = 0, odd = {}, groups = {} }
local report = junk_report

-- Objects that calls handed back, one of each class that no creating
-- function makes (files, buffers, sessions): receivers of their classes.
local found, found_classes = {}, {}

local function show_tree()
    local pool, roots = catalogue.show_tree(view_width, view_height)
    for _, object in ipairs(found) do pool[#pool + 1] = object end
    return pool, roots
end

-- A few frames with touches (begin, move, end, and a cancelled one) over
-- a grid of the view.
local function frames_with_touches()
    for _ = 1, 2 do
        if frame() then report.frames = report.frames + 1 end
    end
    local id = 0
    for y = 10, view_height - 1, 40 do
        for x = 10, view_width - 1, 50 do
            id = id + 1
            touch("begin", id, x, y)
            touch("move", id, x + 6, y + 4)
            if id % 4 == 0 then touch("cancel", id, x + 6, y + 4) else touch("end", id, x + 6, y + 4) end
        end
        if frame() then report.frames = report.frames + 1 end
    end
end

local function keep_found(...)
    for i = 1, select("#", ...) do
        local v = select(i, ...)
        if catalogue.is_foreign(v) then
            local cls = getmetatable(v)
            if cls and not found_classes[cls] then
                found_classes[cls] = true
                found[#found + 1] = v
            end
        end
    end
end

-- An allocation the call could not make, raised through the modules'
-- exception handler: the call asked for memory without bound.
local function allocation_failed(err)
    return err:find("bad_alloc", 1, true) or err:find("max_size", 1, true) or err:find("length_error", 1, true)
end

local function note(name, label, ok, ...)
    report.calls = report.calls + 1
    if ok then
        keep_found(...)
    else
        report.raised = report.raised + 1
        local err = ...
        if type(err) ~= "string" then
            report.odd[#report.odd + 1] = name .. " with " .. label .. ": raised a " .. type(err)
        elseif allocation_failed(err) then
            report.odd[#report.odd + 1] = name .. " with " .. label .. ": " .. err
        end
    end
end

-- The junk in each place of a baseline, then in every place at once, then
-- one argument too many.
local function junk_calls(name, fn, base, junk, fixed)
    calling(name)
    local n = base.n
    for place = 1, n do
        for _, j in ipairs(junk) do
            local args = {}
            for i = 1, n do args[i] = base.args[i] end
            args[place] = j.value
            note(name, j.label .. " as argument " .. place, pcall(fn, unpack(args, 1, n)))
        end
    end
    if n > fixed + 1 then
        for _, j in ipairs(junk) do
            local args = {}
            for i = 1, fixed do args[i] = base.args[i] end
            for i = fixed + 1, n do args[i] = j.value end
            note(name, j.label .. " everywhere", pcall(fn, unpack(args, 1, n)))
        end
    end
    local args = {}
    for i = 1, n do args[i] = base.args[i] end
    args[n + 1] = catalogue.long_text
    note(name, "one argument more", pcall(fn, unpack(args, 1, n + 1)))
end

local junk = catalogue.junk_with_handles()

-- Baselines of a function: those its errors show, and for a function that
-- checks no argument count those with each kind of object first.
local function baselines(fn, self, pool)
    local out = catalogue.baselines(fn, self, pool)
    if self == nil and catalogue.loose(fn) then
        for _, base in ipairs(catalogue.object_baselines(fn, pool)) do out[#out + 1] = base end
    end
    return out
end

-- One module's functions or one class's methods: a new tree shown, the
-- calls, frames with touches, the tree hidden and collected.
local function group(label, body)
    local pool, roots = show_tree()
    local before, started = report.calls, seconds()
    body(pool)
    local called = seconds()
    frames_with_touches()
    catalogue.hide_tree(roots)
    collectgarbage("collect")
    report.groups[#report.groups + 1] = string.format("%s: %d calls in %.2f s, frames %.2f s", label,
        report.calls - before, called - started, seconds() - called)
end

-- Module functions, one module at a time.
local functions = catalogue.functions()
local last_calls = {}
for _, module in ipairs(catalogue.modules()) do
    group(module, function(pool)
        for _, f in ipairs(functions) do
            if f.module == module then
                if ends_the_game[f.name] then
                    last_calls[#last_calls + 1] = f
                else
                    report.functions = report.functions + 1
                    calling(f.name)
                    for _, base in ipairs(baselines(f.fn, nil, pool)) do
                        junk_calls(f.name, f.fn, base, junk, 0)
                    end
                end
            end
        end
    end)
end
group("global helpers", function(pool)
    for _, f in ipairs(functions) do
        if f.module == "_G" then
            report.functions = report.functions + 1
            for _, base in ipairs(baselines(f.fn, nil, pool)) do junk_calls(f.name, f.fn, base, junk, 0) end
        end
    end
end)

-- Methods, one class at a time: with junk as the object, then on every
-- object of the pool of that class or of a class derived from it. The
-- collection hook is called with junk only (on a real object it would give
-- the object back).
for _, cls in ipairs(catalogue.classes()) do
    report.classes = report.classes + 1
    group(cls.name, function(pool)
        for _, m in ipairs(cls.methods) do
            report.methods = report.methods + 1
            calling(m.name)
            -- Junk as the object, with one argument and without.
            for _, j in ipairs(junk) do
                note(m.name, j.label .. " as the object", pcall(m.fn, j.value))
                note(m.name, j.label .. " as the object", pcall(m.fn, j.value, catalogue.text))
            end
            if m.key ~= "__gc" then
                for _, receiver in ipairs(pool) do
                    if catalogue.is_a(receiver, cls.table) then
                        for _, base in ipairs(baselines(m.fn, receiver, pool)) do
                            junk_calls(m.name, m.fn, base, junk, 1)
                        end
                    end
                end
            end
        end
    end)
end

-- Last, the functions that end the game, and the frames after them.
for _, f in ipairs(last_calls) do
    report.functions = report.functions + 1
    for _, j in ipairs(junk) do note(f.name, j.label, pcall(f.fn, j.value)) end
    note(f.name, "nothing", pcall(f.fn))
end
report.ended = not frame()
