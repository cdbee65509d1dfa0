-- gbuff: typed values, strings and sio values in byte buffers; the sio
-- bytes are checked against the project's python codec (tools/sio.py).

local function deep_eq(a, b)
    if type(a) ~= type(b) then return false end
    if type(a) ~= "table" then return a == b end
    for k, v in pairs(a) do if not deep_eq(v, b[k]) then return false end end
    for k in pairs(b) do if a[k] == nil then return false end end
    return true
end

local function show(v)
    if type(v) ~= "table" then return type(v) == "string" and string.format("%q", v) or tostring(v) end
    local parts = {}
    for k, x in pairs(v) do parts[#parts + 1] = "[" .. show(k) .. "]=" .. show(x) end
    table.sort(parts)
    return "{" .. table.concat(parts, ",") .. "}"
end

-- The next n bytes of a buffer as hex.
local function take_hex(b, n)
    local out = {}
    for i = 1, n do out[i] = string.format("%02x", b:sread_uchar()) end
    return table.concat(out)
end

local function from_hex(b, hex)
    for pair in hex:gmatch("%x%x") do b:swrite_uchar(tonumber(pair, 16)) end
end

-- Runs python with the sio codec imported; answers its output, trimmed.
local function python_sio(code)
    local out = run_tool("python3 - 2>&1", "import sys\nsys.path.insert(0, '" .. tools_dir .. "')\nimport sio\n" .. code)
    return (out:gsub("%s+$", ""))
end

test("sio values round trip: types, number keys and nesting", function()
    local b = gbuff.create()
    local values = { true, false, 1.5, 7, -0.25, "text", "", "a\0b",
                     { a = 1, b = "x" }, { 10, 20 }, { n = { m = { true, 2 } } }, {} }
    check_eq(gbuff.write_sio(b, unpack(values)), true, "write_sio answers true")
    local back = { gbuff.read_sio(b, #values) }
    check_eq(#back, #values, "one Lua value per sio value")
    for i, v in ipairs(values) do check(deep_eq(back[i], v), i .. ": " .. show(back[i]) .. " ~= " .. show(v)) end
    check_eq(type(back[4]), "number", "7 stays a number")
    check_eq(type(next(back[10])), "number", "array keys stay numbers")
    check_eq(select("#", gbuff.read_sio(b)), 0, "nothing left")
end)

test("values other than booleans, numbers, strings and tables are written as false", function()
    local b = gbuff.create()
    gbuff.write_sio(b, print, nil, b, { [print] = 1, x = coroutine.create(function() end) })
    local f, n, h, t = gbuff.read_sio(b, 4)
    check_eq(f, false) check_eq(n, false) check_eq(h, false)
    check_eq(t[false], 1) check_eq(t.x, false)
end)

test("write_sio bytes equal the python codec's", function()
    local b = gbuff.create()
    gbuff.write_sio(b, true, false, 1.5, 7, "hi", { k = "v" }, { 5 }, { outer = { inner = 0.5 } }, "")
    local expected = python_sio("print(sio.encode_all([True, False, 1.5, 7.0, 'hi', {'k': 'v'}, " ..
        "sio.Map([(1.0, 5.0)]), {'outer': {'inner': 0.5}}, '']).hex())")
    check(expected:match("^%x+$"), "python answered: " .. expected)
    check_eq(take_hex(b, #expected / 2), expected)
    check_eq(select("#", gbuff.read_sio(b)), 0, "no bytes beyond")
end)

test("read_sio reads the python codec's bytes of every type", function()
    local hex = python_sio("print(sio.encode_all([sio.Char(-3), sio.UChar(200), sio.Short(-300), sio.UShort(60000), " ..
        "sio.Int(-70000), sio.UInt(4294967294), sio.UInt(5), sio.Float(0.5), sio.Int64(-2**40), sio.UInt64(2**40), " ..
        "sio.Long(-7), 'text', b'\\x00\\x01', [1, 'two'], {3: {'x': True}}]).hex())")
    check(hex:match("^%x+$"), "python answered: " .. hex)
    local b = gbuff.create()
    from_hex(b, hex)
    local expected = { -3, 200, -300, 60000, -70000, -2, 5, 0.5, -2 ^ 40, 2 ^ 40, -7, "text", "\0\1",
                       { 1, "two" }, { [3] = { x = true } } }
    local back = { gbuff.read_sio(b, 100) }
    check_eq(#back, #expected, "values read")
    for i, v in ipairs(expected) do check(deep_eq(back[i], v), i .. ": " .. show(back[i]) .. " ~= " .. show(v)) end
end)

test("read_sio counts: the buffer alone reads one, a count reads up to it", function()
    local b = gbuff.create()
    gbuff.write_sio(b, 1, 2, 3, 4, 5, 6)
    check_eq(select("#", gbuff.read_sio(b)), 1, "buffer alone")
    check_eq(select("#", gbuff.read_sio(b, 2.9)), 2, "count truncated")
    check_eq(select("#", gbuff.read_sio(b, "x", "y")), 3, "three arguments read three")
    check_eq(select("#", gbuff.read_sio(b, 0)), 0, "count 0")
    check_eq(select("#", gbuff.read_sio(b, -5)), 0, "negative count")
    local c = gbuff.create()
    gbuff.write_sio(c, "a", "b")
    local x, y = gbuff.read_sio(c, 1e9)
    check_eq(select("#", gbuff.read_sio(c, 3)), 0, "drained")
    check_eq(x .. y, "ab", "a count of 1e9 on two values returns two")
end)

test("read_sio stops at a value it cannot read and returns those before it", function()
    local b = gbuff.create()
    gbuff.write_sio(b, 1, "two")
    b:swrite_uchar(0xA5)  -- a string of 5 bytes, cut short
    b:swrite_uchar(65)
    local got = { gbuff.read_sio(b, 5) }
    check_eq(#got, 2)
    check_eq(got[2], "two")
end)

test("natives give nothing without a buffer first", function()
    local foreign = guntil.application_get_mutable_instance()
    for _, first in ipairs({ "nil", "table", "number", "foreign handle" }) do
        local arg = ({ ["nil"] = nil, table = {}, number = 1, ["foreign handle"] = foreign })[first]
        check_eq(select("#", gbuff.write_sio(arg, 1)), 0, "write_sio " .. first)
        check_eq(select("#", gbuff.read_sio(arg, 1)), 0, "read_sio " .. first)
    end
    check_eq(select("#", gbuff.write_sio()), 0, "write_sio without arguments")
    check_eq(select("#", gbuff.read_sio()), 0, "read_sio without arguments")
    check_eq(swig_type(gbuff.create(1, 2)), "clib::sbuff *", "create ignores arguments")
end)

test("a table that contains itself or nests too deep raises and leaves the buffer unchanged", function()
    local b = gbuff.create()
    gbuff.write_sio(b, "first")
    local cyclic = { a = 1 }
    cyclic.inner = { back = cyclic }
    check_error(function() gbuff.write_sio(b, "x", cyclic) end, "write_sio: a table contains itself")
    local deep = {}
    for _ = 1, 64 do deep = { deep } end  -- 65 levels
    check_error(function() gbuff.write_sio(b, 1, deep) end, "write_sio: tables nested deeper than 64 levels")
    local shared = { 1 }
    check_eq(gbuff.write_sio(b, { shared, shared }, deep[1]), true, "a table twice, and 64 levels")
    local first, pair, deepest = gbuff.read_sio(b, 3)
    check_eq(first, "first", "nothing of the refused calls was appended")
    check(deep_eq(pair, { { 1 }, { 1 } }), "shared table written twice")
    local levels = 0
    while type(deepest) == "table" do levels, deepest = levels + 1, deepest[1] end
    check_eq(levels, 64, "64 levels read back")
end)

test("typed values: widths, signedness and zero values past the end", function()
    local cases = {
        -- write, value, read, expected, bytes
        { "swrite_bool", true, "sread_bool", true, "01" },
        { "swrite_char", "A", "sread_char", "A", "41" },
        { "swrite_uchar", 255, "sread_uchar", 255, "ff" },
        { "swrite_short", -2, "sread_short", -2, "feff" },
        { "swrite_ushort", 65535, "sread_ushort", 65535, "ffff" },
        { "swrite_int", -2, "sread_int", -2, "feffffff" },
        { "swrite_int", -2, "sread_uint", 4294967294, "feffffff" },
        { "swrite_uint", 4294967295, "sread_uint", 4294967295, "ffffffff" },
        { "swrite_float", 0.5, "sread_float", 0.5, "0000003f" },
        { "swrite_double", -1.5, "sread_double", -1.5, "000000000000f8bf" },
        { "swrite_long", -2 ^ 40, "sread_long", -2 ^ 40, "0000000000ffffff" },
        { "swrite_int", 3e10, "sread_int", 2147483647, "ffffff7f" },
        { "swrite_uint", 1e12, "sread_uint", 4294967295, "ffffffff" },
    }
    local zero = { sread_bool = false, sread_char = "" }
    for _, c in ipairs(cases) do
        local label = c[1] .. "(" .. tostring(c[2]) .. ")"
        local b = gbuff.create()
        check_eq(b[c[1]](b, c[2]), true, label)
        check_eq(b[c[3]](b), c[4], label)
        local past = zero[c[3]]
        if past == nil then past = 0 end
        check_eq(b[c[3]](b), past, label .. " read past the end")
        local hexed = gbuff.create()
        hexed[c[1]](hexed, c[2])
        check_eq(take_hex(hexed, #c[5] / 2), c[5], label .. " bytes")
    end
    local empty = gbuff.create()
    check_eq(empty:sread_string(), "", "string past the end")
    check_eq(empty:sread_double(), 0, "double past the end")
end)

test("8- and 16-bit writes keep the low bits; unsigned ones refuse negatives", function()
    local cases = {
        { "swrite_uchar", 300, "sread_uchar", 44 },
        { "swrite_uchar", 1e10, "sread_uchar", 255 },
        { "swrite_uchar", 256.9, "sread_uchar", 0 },
        { "swrite_short", -40000, "sread_ushort", 25536 },
        { "swrite_short", 40000, "sread_short", -25536 },
        { "swrite_ushort", 70000, "sread_ushort", 4464 },
        { "swrite_short", -1e12, "sread_ushort", 0 },
    }
    for _, c in ipairs(cases) do
        local b = gbuff.create()
        b[c[1]](b, c[2])
        check_eq(b[c[3]](b), c[4], c[1] .. "(" .. c[2] .. ")")
    end
    local b = gbuff.create()
    check_error(function() b:swrite_uchar(-1) end, "number must not be negative")
    check_error(function() b:swrite_ushort(-0.5 - 1) end, "number must not be negative")
    check_error(function() b:swrite_uint(-1) end, "number must not be negative")
    check_error(function() b:swrite_long("x") end, "Error in clib::sbuff::swrite_long (arg 2), expected 'long long' got 'string'")
    check_error(function() b:swrite_bool(1) end, "Error in clib::sbuff::swrite_bool (arg 2), expected 'bool' got 'number'")
    check_eq(b:sread_uchar(), 0, "refused writes wrote nothing")
end)

test("characters: first byte of the text, nil and the empty text write 0", function()
    local b = gbuff.create()
    b:swrite_char("AB")
    b:swrite_char(nil)
    b:swrite_char("")
    b:swrite_char(7)  -- a number is taken as its text
    check_eq(take_hex(b, 4), "41000037")
    b:swrite_uchar(0)
    check_eq(b:sread_char(), "", "the byte 0 reads as the empty text")
end)

test("strings: u16 length, text up to its first zero byte, at most 65535 bytes", function()
    local b = gbuff.create()
    check_eq(b:swrite_string("one"), true)
    check_eq(b:swrite_string("tw\0o"), true)
    check_eq(b:swrite_string(nil), true, "nil writes nothing")
    check_eq(b:swrite_string(string.rep("x", 65536)), false, "65536 bytes are refused")
    local longest = string.rep("y", 65535)
    check_eq(b:swrite_string(longest), true, "65535 bytes")
    check_eq(take_hex(b, 5), "03006f6e65", "length and bytes")
    check_eq(b:sread_string(), "tw")
    check_eq(b:sread_string(), longest, "nothing of the refused text was written")
    check_eq(b:sread_string(), "", "past the end")
end)
