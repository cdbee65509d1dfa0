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
