-- A small harness for the Lua test scripts: each test() runs protected and
-- its outcome is collected in `results` for the C++ side to report.
results = {}

function test(name, fn)
    local ok, err = pcall(fn)
    results[#results + 1] = { name = name, error = ok and "" or tostring(err) }
end

function check(cond, label)
    if not cond then error((label or "check") .. " failed", 2) end
end

function check_eq(actual, expected, label)
    if actual ~= expected then
        error(string.format("%s: expected %s, got %s", label or "value", tostring(expected), tostring(actual)), 2)
    end
end

-- The call must raise exactly this message (no position prefix).
function check_error(fn, expected, label)
    local ok, err = pcall(fn)
    if ok then error((label or "call") .. ": no error raised", 2) end
    if err ~= expected then
        error(string.format("%s: error\n  %q\nexpected\n  %q", label or "call", tostring(err), expected), 2)
    end
end

function full_gc()
    collectgarbage("collect")
    collectgarbage("collect")
end

-- For the UI suites (the UI modules open, frame() and pixel() from the host).

-- Shows w at (x, y) for one frame, runs check_fn on that frame, and takes
-- w off again.
function drawn(w, x, y, check_fn)
    w:set_position(x, y)
    local mgr = smanager.smanager_get_instance()
    mgr:show_sui(w)
    frame()
    check_fn()
    mgr:hide_sui(w)
    frame()
end

-- Shows w for two frames (layout, start and draw run) and takes it off
-- again: a widget tree that recursed would never come back.
function shown_frames(w)
    local mgr = smanager.smanager_get_instance()
    mgr:show_sui(w)
    frame()
    frame()
    mgr:hide_sui(w)
    frame()
end

-- Red, green and blue of the pixel at (x, y) of the last frame, "r g b".
function rgb(x, y)
    local r, g, b = pixel(x, y)
    return string.format("%d %d %d", r, g, b)
end
