-- scircle and srectangle as the scripts see them, drawn on the headless
-- scene (64 x 64, pixel(x, y) reads the last frame back).

local function near(a, b, tolerance) return math.abs(a - b) <= (tolerance or 3) end

-- Red, green and blue of a pixel (the surface's alpha follows the blend).
local function check_pixel(x, y, expected, label)
    local p = { pixel(x, y) }
    for i = 1, 3 do
        if not near(p[i], expected[i]) then
            error(string.format("%s: pixel %d,%d is %d %d %d, expected %d %d %d", label, x, y,
                p[1], p[2], p[3], expected[1], expected[2], expected[3]), 2)
        end
    end
end

test("create functions, classes and new shapes", function()
    local c, r = scircle.create_scircle(), srectangle.create_srectangle()
    check_eq(swig_type(c), "sui::scircle *")
    check_eq(swig_type(r), "sui::srectangle *")
    check_eq(c:get_type(), 11)
    check_eq(r:get_type(), 12)
    check_eq(c:get_ref_count(), 1)
    local defaults = {
        { c, "get_segment", 36 }, { c, "get_radius", 0 }, { c, "get_border_width", 1 },
        { c, "get_border_color", 0 }, { c, "get_fill_color", 0 },
        { r, "get_border_width", 1 }, { r, "get_border_color", 0 }, { r, "get_fill_color", 0 },
    }
    for _, d in ipairs(defaults) do check_eq(d[1][d[2]](d[1]), d[3], swig_type(d[1]) .. " " .. d[2]) end
    check_error(function() scircle.create_scircle(1) end, "Error in create_scircle expected 0..0 args, got 1")
    check_error(function() srectangle.create_srectangle(1) end, "Error in create_srectangle expected 0..0 args, got 1")
    -- Shapes found by path come as their own class.
    local parent = scomponent.create_scomponent()
    c:set_name("c")
    r:set_name("r")
    parent:add(0, c)
    parent:add(0, r)
    check_eq(swig_type(sbase.find(parent, "c")), "sui::scircle *")
    check_eq(swig_type(sbase.find(parent, "r")), "sui::srectangle *")
end)

test("setters and getters keep what they are given", function()
    local c, r = scircle.create_scircle(), srectangle.create_srectangle()
    local cases = {
        { c, "set_fill_color", "get_fill_color", 0x80FF0000, 0x80FF0000 },
        { c, "set_border_color", "get_border_color", 0xFFFFFFFF, 0xFFFFFFFF },
        { c, "set_border_color", "get_border_color", "255", 255 },
        { c, "set_border_color", "get_border_color", 2 ^ 40, 4294967295 },
        { c, "set_border_width", "get_border_width", 2.5, 2.5 },
        { c, "set_border_width", "get_border_width", 0.1, 0.10000000149011612 },
        { c, "set_segment", "get_segment", 7.9, 7 },
        { c, "set_segment", "get_segment", -2, -2 },
        { c, "set_radius", "get_radius", 12, 12 },
        { r, "set_fill_color", "get_fill_color", 0x80FF0000, 0x80FF0000 },
        { r, "set_border_color", "get_border_color", 0x01020304, 0x01020304 },
        { r, "set_border_width", "get_border_width", -3, -3 },
    }
    for _, k in ipairs(cases) do
        local w, set, get = k[1], k[2], k[3]
        check_eq(select("#", w[set](w, k[4])), 0, set .. " returns nothing")
        check_eq(w[get](w), k[5], set .. "(" .. tostring(k[4]) .. ")")
    end
end)

test("argument errors change nothing", function()
    local c, r = scircle.create_scircle(), srectangle.create_srectangle()
    c:set_fill_color(0xFF00FF00)
    c:set_radius(5)
    r:set_border_color(7)
    local errors = {
        { function() c:set_border_color(-1) end, "number must not be negative" },
        { function() c:set_fill_color(-1) end, "number must not be negative" },
        { function() c:set_radius(-1) end, "number must not be negative" },
        { function() r:set_border_color(-1) end, "number must not be negative" },
        { function() r:set_fill_color({}) end,
            "Error in sui::srectangle::set_fill_color (arg 2), expected 'unsigned int' got 'table'" },
        { function() c:set_segment(true) end, "Error in sui::scircle::set_segment (arg 2), expected 'int' got 'boolean'" },
        { function() c:get_radius(1) end, "Error in sui::scircle::get_radius expected 1..1 args, got 2" },
        { function() c.get_fill_color(r) end,
            "Error in scircle_get_fill_color (arg 1), expected 'sui::scircle *' got 'sui::srectangle *'" },
        { function() r.set_border_width(c, 1) end,
            "Error in srectangle_set_border_width (arg 1), expected 'sui::srectangle *' got 'sui::scircle *'" },
    }
    for _, e in ipairs(errors) do
        check_error(e[1], e[2])
        check_eq(c:get_fill_color(), 0xFF00FF00, e[2])
        check_eq(c:get_border_color(), 0, e[2])
        check_eq(c:get_radius(), 5, e[2])
        check_eq(r:get_border_color(), 7, e[2])
        check_eq(r:get_fill_color(), 0, e[2])
    end
end)

test("a rectangle fills its size; a half-transparent red blends", function()
    local r = srectangle.create_srectangle()
    r:set_width_height(20, 10)
    r:set_fill_color(0xFFFF0000)
    drawn(r, 4, 4, function()
        check_pixel(10, 8, { 255, 0, 0 }, "inside")
        check_pixel(30, 8, { 0, 0, 0 }, "right of it")
        check_pixel(10, 20, { 0, 0, 0 }, "below it")
    end)
    r:set_fill_color(0x80FF0000)
    check_eq(r:get_fill_color(), 0x80FF0000)
    drawn(r, 4, 4, function() check_pixel(10, 8, { 128, 0, 0 }, "half red") end)
    r:set_alpha(128)
    drawn(r, 4, 4, function() check_pixel(10, 8, { 64, 0, 0 }, "half of the widget's half") end)
    r:set_alpha(255)
    r:set_fill_color(0x00FF0000)
    drawn(r, 4, 4, function() check_pixel(10, 8, { 0, 0, 0 }, "alpha 0 draws nothing") end)
end)

test("a circle: radius 0 and fewer than one segment draw nothing", function()
    local c = scircle.create_scircle()
    c:set_fill_color(0xFF00FF00)
    c:set_radius(10)
    drawn(c, 32, 32, function()
        check_pixel(32, 32, { 0, 255, 0 }, "centre")
        check_pixel(32, 48, { 0, 0, 0 }, "outside")
    end)
    for _, case in ipairs({ { "radius 0", function() c:set_radius(0) end },
                            { "segments 0", function() c:set_radius(10); c:set_segment(0) end },
                            { "segments -3", function() c:set_segment(-3) end } }) do
        case[2]()
        drawn(c, 32, 32, function() check_pixel(32, 32, { 0, 0, 0 }, case[1]) end)
    end
    c:set_segment(4)
    drawn(c, 32, 32, function() check_pixel(32, 32, { 0, 255, 0 }, "back with 4 segments") end)
end)

-- The points are allocated per segment: a count beyond 4096 is held there.
test("a circle's segment count is capped", function()
    local c = scircle.create_scircle()
    c:set_fill_color(0xFF00FF00)
    c:set_radius(10)
    for _, case in ipairs({ { 4096, 4096 }, { 4097, 4096 }, { 2147483647, 4096 }, { 1e300, 4096 }, { 100, 100 } }) do
        c:set_segment(case[1])
        check_eq(c:get_segment(), case[2], "set_segment(" .. tostring(case[1]) .. ")")
        drawn(c, 32, 32, function()
            check_pixel(32, 32, { 0, 255, 0 }, "centre with " .. case[2])
            check_pixel(32, 48, { 0, 0, 0 }, "outside with " .. case[2])
        end)
    end
end)

-- Whether any pixel of the column x from y0 to y1 is lit.
local function lit(x, y0, y1)
    for y = y0, y1 do
        local r, g, b = pixel(x, y)
        if r + g + b > 300 then return true end
    end
    return false
end

test("sline: colour, width and points from a table", function()
    local l = sline.create_sline()
    check_eq(swig_type(l), "sui::sline *")
    check_eq(l:get_type(), 3)
    check_eq(l:get_line_width(), 1)
    check_eq(l:get_line_color(), 0)
    l:set_line_width(2.5)
    check_eq(l:get_line_width(), 2.5)
    l:set_line_width(1)
    l:set_color(0xFFFFFFFF)
    check_eq(l:get_line_color(), 0xFFFFFFFF)
    check_error(function() l:set_color(-1) end, "number must not be negative")
    check_eq(l:get_line_color(), 0xFFFFFFFF, "nothing changed")
    -- Numbers, numeric texts; the line runs along y 10 of the widget.
    local cases = {
        { { 0, 10, 40, 10, 40, 30 }, true, "three points" },
        { { "0", "10", "40", "10" }, true, "numeric texts" },
        { { 0, 10, 40, 10, 40 }, false, "an odd count" },
        { { 0, 10 }, false, "one point" },
        { {}, false, "no numbers" },
        { { "x", 10, 40, { } , 10 }, false, "an odd count with a table among the values" },
        { { "x", 10, 40, 10 }, true, "a value that is no number counts as 0" },
    }
    for _, case in ipairs(cases) do
        check_eq(select("#", sline.set_points(l, case[1])), 0, case[3] .. ": no result")
        drawn(l, 4, 4, function() check_eq(lit(8, 12, 16), case[2], case[3]) end)
    end
    sline.set_points(nil, { 0, 0, 10, 10 })
    local r = srectangle.create_srectangle()
    local errors = {
        { function() sline.set_points(l) end, "Error in sui::sline.set_points expected 2..2 args, got 1" },
        { function() sline.set_points(l, {}, 1) end, "Error in sui::sline.set_points expected 2..2 args, got 3" },
        { function() sline.set_points(l, 5) end,
            "Error in sui::sline.set_points (arg 2), expected 'table' got 'number'" },
        { function() sline.set_points(nil, "0,0,1,1") end,
            "Error in sui::sline.set_points (arg 2), expected 'table' got 'string'" },
        { function() sline.set_points(r, { 0, 0, 9, 9 }) end,
            "Error in sui::sline.set_points (arg 1), expected 'sui::sline *' got 'sui::srectangle *'" },
        { function() sline.set_points(7, { 0, 0, 9, 9 }) end,
            "Error in sui::sline.set_points (arg 1), expected 'sui::sline *' got 'number'" },
    }
    sline.set_points(l, { 0, 10, 40, 10 })
    for _, e in ipairs(errors) do
        check_error(e[1], e[2])
        drawn(l, 4, 4, function() check(lit(8, 12, 16), e[2] .. ": the points stay") end)
    end
end)
