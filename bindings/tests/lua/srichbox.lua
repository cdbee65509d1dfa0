-- srichbox with the pinned font: insertion heights and lines, widgets in
-- lines, the refused insertions, the overload messages, movements.
local F = "Arial"
local ni_hao_gbk = "\196\227\186\195"

local function box(width)
    local b = srichbox.create_srichbox()
    b:set_width_height(width or 300, 100)
    return b
end

-- The height of one line of the pinned font at size 20.
local function line_height()
    return box():insert_utf8("ab", F, 20, -1, 0)
end

test("a new box", function()
    local b = srichbox.create_srichbox()
    check_eq(swig_type(b), "sui::srichbox *")
    check_eq(b:get_type(), sbase.sui_type_richbox)
    check_eq(b:get_line_size(), 0)
    check_eq(b:get_line_space(), 0)
    check_eq(b:get_all_height(), 0)
    check_eq(b:is_move(), false)
    check_eq(b:get_move_return_time(), 300)
    check_eq(b:get_real_distance(), 0)
end)

test("text insertions: lines and heights", function()
    local H = line_height()
    check(H > 0, "a line has a height")
    local cases = {
        -- text, box width, new-line flags of two inserts (nil: one insert), lines, total height in lines
        { "ab\ncd", 300, nil, 2, 2 },
        { "ab\n", 300, nil, 1, 1 },
        { "abc", 0, nil, 3, 3 },
        { "ab", 300, { false, false }, 1, 1 },
        { "ab", 300, { false, true }, 2, 2 },
    }
    for i, c in ipairs(cases) do
        local b = box(c[2])
        local total = 0
        if c[3] then
            for _, nl in ipairs(c[3]) do total = total + b:insert_utf8(c[1], F, 20, -1, 0, nl) end
            -- the second insert into the same line counts that line again
            if not c[3][2] then total = total - H end
        else
            total = b:insert_utf8(c[1], F, 20, -1, 0)
        end
        check_eq(b:get_line_size(), c[4], "case " .. i .. " lines")
        check_eq(total, c[5] * H, "case " .. i .. " height")
        check_eq(b:get_all_height(), c[5] * H, "case " .. i .. " all height")
    end
    -- A text wider than the box breaks into lines.
    local b = box(sfont_util.measure_width("abc", F, 20, 0))
    b:insert_utf8("abcdefg", F, 20, -1, 0)
    check_eq(b:get_line_size(), 3, "abc / def / g")
    check_eq(box():insert_utf8("", F, 20, -1, 0), 0, "empty text")
    check_eq(box():insert_utf8(nil, F, 20, -1, 0), 0, "nil text")
    check_eq(box():insert_gbk("a\255\255", F, 20, -1, 0), 0, "GBK that does not convert")
end)

test("insert_gbk forms by count", function()
    local H = line_height()
    local b = box()
    check_eq(b:insert_gbk(ni_hao_gbk, F, 20, -1, 0), H, "5 arguments")
    check_eq(b:insert_gbk(ni_hao_gbk, F, 20, -1, 0, true), H, "6: new line")
    check_eq(b:get_line_size(), 2)
    check_eq(b:insert_gbk(ni_hao_gbk, F, 20, -1, 0, -16777216, 1.5), H, "7: outline")
    check_eq(b:get_line_size(), 2, "continues the line")
    check_eq(b:insert_gbk(ni_hao_gbk, F, 20, -1, 0, 0, 0, true), H, "8: outline and new line")
    check_eq(b:get_line_size(), 3)
    check_eq(b:insert_utf8("x", F, 20, -1, 0, 0, 0), H, "utf8 with outline")
    local prototypes = function(name)
        local p = "sui::srichbox::" .. name .. "(char const *,char const *,int,double,int"
        return "Wrong arguments for overloaded function 'srichbox_" .. name .. "'\n" ..
            "  Possible C/C++ prototypes are:\n" ..
            "    " .. p .. ",bool)\n" ..
            "    " .. p .. ")\n" ..
            "    " .. p .. ",double,float,bool)\n" ..
            "    " .. p .. ",double,float)\n"
    end
    check_error(function() b:insert_utf8("a") end, prototypes("insert_utf8"))
    check_error(function() b:insert_gbk("a", F, 20, -1, 0, 1) end, prototypes("insert_gbk"))
    check_error(function() b:insert() end,
        "Wrong arguments for overloaded function 'srichbox_insert'\n" ..
        "  Possible C/C++ prototypes are:\n" ..
        "    sui::srichbox::insert(sui::sbase *,bool)\n" ..
        "    sui::srichbox::insert(sui::sbase *)\n")
end)

test("widgets in lines, and the ones refused", function()
    local b = box(100)
    local w = make_widget(16, 40, 30)
    check_eq(b:insert(w), true)
    check_eq(b:get_line_size(), 1)
    check_eq(b:get_all_height(), 30, "the widget's height")
    check_eq(w:get_ref_count(), 2, "the handle's and the box's")
    check(swig_equals(w:get_parent(), b), "the box is its parent")
    check_eq(b:insert(make_widget(16, 40, 20), false), true)
    check_eq(b:get_line_size(), 1, "fits beside")
    check_eq(b:insert(make_widget(16, 40, 20)), true)
    check_eq(b:get_line_size(), 2, "wraps at the width")
    check_eq(b:insert(nil), false)
    local wide = box(50)
    check_eq(wide:insert(make_widget(16, 80, 10)), true)
    check_eq(wide:get_line_size(), 2, "a widget wider than the box leaves the first line empty")

    -- The box itself and its ancestors are refused; nothing changes.
    local root = make_widget(16, 200, 200)
    local c = box(100)
    add_child(root, c)
    check_eq(c:insert(c), false, "itself")
    check_eq(c:insert(root, true), false, "its parent")
    check_eq(c:get_line_size(), 0)
    check_eq(b:get_all_height(), 50, "two lines")
    check_eq(b:remove_all(), true)
    check_eq(b:get_line_size(), 0)
    check_eq(b:get_all_height(), 0, "an emptied box measures nothing")
    full_gc()
    check_eq(w:get_ref_count(), 1, "the box let go")
end)

test("movements", function()
    local b = box()
    b:set_line_space(10)
    check_eq(b:get_line_space(), 10)
    check_eq(b:get_all_height(), 0, "no layout for a line space")
    b:move_effect(0, 100, 0)
    check_eq(b:is_move(), false, "time and speed 0")
    b:move_vvt(0.5, 0.5, 300)
    check_eq(b:is_move(), false, "equal speeds")
    check_error(function() b:set_move_action_length(-1) end, "number must not be negative")
    check_error(function() b:move_vat(1, 1, -5) end, "number must not be negative")
    check_error(function() b:move_effect(1) end,
        "Wrong arguments for overloaded function 'srichbox_move_effect'\n" ..
        "  Possible C/C++ prototypes are:\n" ..
        "    sui::srichbox::move_effect(int,int,unsigned int,float)\n" ..
        "    sui::srichbox::move_effect(int,int,unsigned int)\n")
    b:set_need_boundary(false)
    b:move_effect(0, -200, 400)
    check_eq(b:is_move(), true, "a uniform movement")
    b:stop_move()
    check_eq(b:is_move(), false)
    b:set_real_distance(-30)
    check_eq(b:get_real_distance(), -30)
    b:set_move_end_script("x")
    b:set_move_end_script(nil)
end)
