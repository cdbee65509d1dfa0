-- sani_mgr: pre-loaded files and lists reported through the bridge, and the
-- release of unused files on the tick.
local A, B, C = "ani/a.sad", "ani/b.sad", "ani/c.sad"

local cached = {}

-- Each case starts with an empty cache.
local base_test = test
function test(name, fn)
    sani_mgr.del_unused_res()
    base_test(name, fn)
end
function on_cached(id) cached[#cached + 1] = id end

test("cache_ani_lst reports a list once its files are in", function()
    local cases = {
        -- id given, names, id expected
        { 7, { A, "ani/missing.sad" }, 7 },
        { "8", { B }, 8 },
        { "x", { C }, 0 },
        { 9.7, { "ani/none.sad", [5] = A }, 9 },
    }
    for i, c in ipairs(cases) do
        cached = {}
        sani_mgr.cache_ani_lst(c[1], "on_cached", c[2])
        check(ani_pump(function() return #cached > 0 end), "case " .. i .. " reported")
        for _ = 1, 5 do ani_update() end
        check_eq(#cached, 1, "case " .. i .. " once")
        check_eq(cached[1], c[3], "case " .. i .. " id")
    end
    cached = {}
    sani_mgr.cache_ani_lst(3, "on_cached", {})
    for _ = 1, 5 do ani_update() end
    check_eq(#cached, 0, "an empty list calls nothing")
end)

test("cache_ani_lst's argument errors", function()
    local f = sani_mgr.cache_ani_lst
    check_error(function() f(1, "on_cached") end, "Error in cache_ani_lst expected 3..3 args, got 2")
    check_error(function() f({}, "on_cached", {}) end, "Error in cache_ani_lst (arg 1), expected 'int' got 'table'")
    check_error(function() f(nil, "on_cached", {}) end, "Error in cache_ani_lst (arg 1), expected 'int' got 'nil'")
    check_error(function() f(1, nil, {}) end, "Error in cache_ani_lst (arg 2), expected 'string' got 'nil'")
    check_error(function() f(1, true, {}) end, "Error in cache_ani_lst (arg 2), expected 'string' got 'boolean'")
    check_error(function() f(1, "on_cached", A) end, "Error in cache_ani_lst (arg 3), expected 'table' got 'string'")
    check_eq(ani_count(), 0, "nothing loaded")
end)

test("cache_ani_file and del_unused_res", function()
    check_eq(sani_mgr.cache_ani_file(nil), false, "nil")
    check_eq(sani_mgr.cache_ani_file("ani/none.sad"), false, "missing")
    check_eq(sani_mgr.cache_ani_file(A), true)
    check_eq(ani_count(), 1)
    sani_mgr.del_unused_res()
    check_eq(ani_count(), 0, "unused files go at once")
    check_error(function() sani_mgr.set_ani_lazy_destroy_time(-1) end, "number must not be negative")
    check_error(function() sani_mgr.set_lazy_release(1) end,
        "Error in set_lazy_release (arg 1), expected 'bool' got 'number'")
end)

test("the lazy release switch on the tick", function()
    local function tick(ms)
        advance(ms)
        ani_update()
    end
    tick(600)
    sani_mgr.set_lazy_release(true)
    check(sani_mgr.cache_ani_file(A), "cached")
    tick(600)
    tick(600)
    check_eq(ani_count(), 1, "kept for its idle time")
    sani_mgr.set_lazy_release(false)
    tick(600)
    check_eq(ani_count(), 0, "released at the next check")

    sani_mgr.set_lazy_release(true)
    sani_mgr.set_ani_lazy_destroy_time(0)
    check(sani_mgr.cache_ani_file(B), "cached")
    tick(600)
    tick(600)
    check_eq(ani_count(), 0, "an idle time of 0 releases at the next check")
    sani_mgr.set_ani_lazy_destroy_time(10000)
end)
