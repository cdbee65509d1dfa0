-- guntil: bit operations, configuration keys, digests, UUIDs, the tick and
-- application handles.

test("bit operations convert to 32 bits and take shift counts from the low 8 bits", function()
    local cases = {
        -- function, a, b, expected
        { "operate_with", -1, 255, 255 },
        { "operate_with", 2.9, -2.9, 2 },
        { "ug_operate_with", -1, -1, 4294967295 },
        { "operate_left_shift", 1, 31, -2147483648 },
        { "ug_operate_left_shift", 1, 31, 2147483648 },
        { "operate_right_shift", -8, 1, -4 },
        { "ug_operate_right_shift", -8, 1, 0 },
        { "ug_operate_right_shift", 4294967295, 4, 268435455 },
        { "ug_operate_right_shift", 1e12, 0, 4294967295 },
        { "operate_left_shift", 1e12, 0, 2147483647 },
        { "operate_right_shift", -8, 32, -1 },
        { "operate_right_shift", 8, 32, 0 },
        { "operate_right_shift", -8, 255, -1 },
        { "operate_left_shift", 1, 32, 0 },
        { "ug_operate_left_shift", 1, 32, 0 },
        { "ug_operate_right_shift", 8, 32, 0 },
        { "operate_left_shift", 3, 256, 3 },
        { "operate_right_shift", -8, 257, -4 },
        { "ug_operate_left_shift", 3, 257, 6 },
        { "operate_left_shift", 1, -255, 2 },
        { "operate_with", "12", "10", 8 },
    }
    for _, c in ipairs(cases) do
        check_eq(guntil[c[1]](c[2], c[3]), c[4], c[1] .. "(" .. tostring(c[2]) .. ", " .. tostring(c[3]) .. ")")
    end
end)

test("argument errors of the generated and native functions", function()
    check_error(function() guntil.operate_with(1) end, "Error in operate_with expected 2..2 args, got 1")
    check_error(function() guntil.operate_with(1, {}) end, "Error in operate_with (arg 2), expected 'int' got 'table'")
    check_error(function() guntil.ug_operate_right_shift(1) end,
        "Error in ug_operate_right_shift expected 2..2 args, got 1")
    check_error(function() guntil.ug_operate_left_shift("x", 1) end,
        "Error in ug_operate_left_shift (arg 1), expected 'int' got 'string'")
    check_error(function() guntil.md5() end, "Error in guntil.md5 expected 1..1 args, got 0")
    check_error(function() guntil.md5({}) end, "Error in guntil.md5 (arg 1), expected 'char const *' got 'table'")
    check_error(function() guntil.get_tick(1) end, "Error in get_tick expected 0..0 args, got 1")
    check_error(function() guntil.get_config_int("g", "k", "x", "a.cfg") end,
        "Error in get_config_int (arg 3), expected 'int' got 'string'")
    check_error(function() guntil.application_get_mutable_instance(1) end,
        "Error in application::get_mutable_instance expected 0..0 args, got 1")
    check_error(function() guntil.application(1) end, "Error in application::application expected 0..0 args, got 1")
end)

test("md5 digests the RFC 1321 vectors, up to the first zero byte", function()
    local vectors = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
        { string.rep("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a" },
        { "abc\0def", "900150983cd24fb0d6963f7d28e17f72" },
        { 12, "c20ad4d76fe97759aa27a0c99bff6710" },
    }
    for _, v in ipairs(vectors) do check_eq(guntil.md5(v[1]), v[2], string.format("%q", tostring(v[1]))) end
    check_eq(guntil.md5(nil), "d41d8cd98f00b204e9800998ecf8427e", "nil digests no bytes")
end)

test("configuration strings and numbers round trip through the file, with defaults", function()
    check_eq(guntil.get_config_string("g", "name", "none", "cfg/a.cfg"), "none", "missing key")
    check_eq(guntil.get_config_string("g", "name", nil, "cfg/a.cfg"), nil, "nil default")
    guntil.set_config_string("g", "name", "alice", "cfg/a.cfg")
    guntil.set_config_int("g", "level", -5, "cfg/a.cfg")
    guntil.set_config_string("g", "mixed", "12abc", "cfg/a.cfg")
    guntil.set_config_string("g", "blank", "  +7 x", "cfg/a.cfg")
    guntil.set_config_string("other", "name", "bob", "cfg/b.cfg")  -- another file in between
    check_eq(guntil.get_config_string("g", "name", "none", "cfg/a.cfg"), "alice")
    check_eq(guntil.get_config_string("g", "level", "", "cfg/a.cfg"), "-5", "stored as decimal text")
    local ints = { { "level", -5 }, { "mixed", 12 }, { "blank", 7 }, { "name", 0 }, { "missing", 99 } }
    for _, c in ipairs(ints) do check_eq(guntil.get_config_int("g", c[1], 99, "cfg/a.cfg"), c[2], c[1]) end
    check_eq(guntil.get_config_int("nogroup", "level", 3, "cfg/a.cfg"), 3, "missing group")
    check_eq(guntil.get_config_string("other", "name", "", "cfg/b.cfg"), "bob")
end)

test("configuration file names: nil and names leaving the roots give the default and save nothing", function()
    guntil.set_config_string("g", "k", "v", nil)
    check_eq(guntil.get_config_string("g", "k", "def", nil), "def", "nil name")
    check_eq(guntil.get_config_int("g", "k", 4, nil), 4, "nil name")
    for _, name in ipairs({ "../escape.cfg", sentinel .. "escape.cfg", "a\0.cfg", "x/../../escape.cfg" }) do
        guntil.set_config_string("g", "k", "v", name)
        guntil.set_config_int("g", "n", 5, name)
        check_eq(guntil.get_config_string("g", "k", "def", name), "def", string.format("%q", name))
        check_eq(guntil.get_config_int("g", "n", 4, name), 4, string.format("%q", name))
    end
    check(sentinel_unchanged(), "nothing written outside the roots")
end)

test("gen_uuid gives a new version 4 UUID each call; get_tick is unsigned milliseconds", function()
    local seen = {}
    for _ = 1, 50 do
        local u = guntil.gen_uuid()
        check(u:match("^%x%x%x%x%x%x%x%x%-%x%x%x%x%-4%x%x%x%-[89ab]%x%x%x%-%x%x%x%x%x%x%x%x%x%x%x%x$"), u)
        check(not seen[u], "repeated " .. u)
        seen[u] = true
    end
    set_tick(1234)
    check_eq(guntil.get_tick(), 1234)
    set_tick(2 ^ 32 + 5)
    check_eq(guntil.get_tick(), 5, "wraps after 2^32 ms")
end)

test("application handles: the running one is not owned, constructed ones are separate and owned", function()
    local running = guntil.application_get_mutable_instance()
    check_eq(swig_type(running), "application *")
    check(swig_equals(running, guntil.application_get_mutable_instance()), "the one running object")
    local made = guntil.application()
    local other = guntil.application()
    check_eq(swig_type(made), "application *")
    check(not swig_equals(made, running), "a separate object")
    check(not swig_equals(made, other), "each call makes one")
    running, made, other = nil, nil, nil
    full_gc()
    check_eq(running_app_refs(), 1, "the running application keeps its one reference")
end)

-- The module's one class is the application: gen_uuid's text result makes
-- no string class, whose constructor and assign would read nil as a text.
test("the application is the module's only class", function()
    local classes = {}
    for name, value in pairs(guntil) do
        if type(value) == "table" then classes[#classes + 1] = name end
    end
    table.sort(classes)
    check_eq(table.concat(classes, " "), "application")
end)
