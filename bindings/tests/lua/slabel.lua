-- slabel: a new label's values, colours through double_to_color, floats at
-- single precision, the text in both code pages, and the argument errors.
local ni_hao = "\228\189\160\229\165\189"
local ni_hao_gbk = "\196\227\186\195"

test("a new label", function()
    local l = slabel.create_slabel()
    check_eq(swig_type(l), "sui::slabel *")
    check_eq(l:get_type(), sbase.sui_type_label, "type code")
    check_eq(l:get_font_name(), "Arial")
    check_eq(l:get_font_size(), 20)
    check_eq(l:get_text_utf8(), "")
    check_eq(l:get_font_color(), 4294967295, "opaque white")
    check_eq(l:get_border_color(), 0)
    check_eq(l:get_border_weight(), 0.800000011920929, "0.8 as a float")
    check_eq(l:get_layout(), 33, "left + middle")
    check_eq(l:get_is_multiline(), false)
    check_eq(l:get_ref_count(), 1, "the handle holds the only reference")
end)

test("colours through double_to_color", function()
    local l = slabel.create_slabel()
    local cases = {
        { -1, 4294967295 }, { 0, 0 }, { 4278190080, 4278190080 }, { 2 ^ 32, 4294967295 },
        { 0 / 0, 0 }, { -16777216, 4278190080 }, { 255.9, 255 }, { "16", 16 },
    }
    for _, c in ipairs(cases) do
        l:set_font_color(c[1])
        check_eq(l:get_font_color(), c[2], "font " .. tostring(c[1]))
        l:set_border_color(c[1])
        check_eq(l:get_border_color(), c[2], "border " .. tostring(c[1]))
    end
    check_error(function() l:set_font_color("red") end,
        "Error in sui::slabel::set_font_color (arg 2), expected 'double' got 'string'")
end)

test("setters and getters", function()
    local l = slabel.create_slabel()
    l:set_font_name("")
    l:set_font_name(nil)
    check_eq(l:get_font_name(), "Arial", "empty and nil keep the name")
    l:set_font_name("Thonburi-Bold")
    check_eq(l:get_font_name(), "Thonburi-Bold")
    l:set_font_size(31.9)
    check_eq(l:get_font_size(), 31, "size truncated")
    l:set_border_weight(0.1)
    check_eq(l:get_border_weight(), 0.10000000149011612, "weight as a float")
    l:set_layout(sbase.sui_text_layout_right + sbase.sui_text_layout_bottom)
    check_eq(l:get_layout(), 68)
    l:set_is_multiline(true)
    check_eq(l:get_is_multiline(), true)
    l:set_is_need_scissor(false)
    check_error(function() l:set_border_weight("x") end,
        "Error in sui::slabel::set_border_weight (arg 2), expected 'float' got 'string'")
    check_error(function() l:set_is_multiline(1) end,
        "Error in sui::slabel::set_is_multiline (arg 2), expected 'bool' got 'number'")
    check_error(function() l:get_layout(1) end, "Error in sui::slabel::get_layout expected 1..1 args, got 2")
end)

test("text in both code pages and its counts", function()
    local l = slabel.create_slabel()
    l:set_text_gbk(ni_hao_gbk)
    check_eq(l:get_text_utf8(), ni_hao, "GBK set, UTF-8 read")
    check_eq(l:get_text_gbk(), ni_hao_gbk, "GBK read")
    check_eq(l:get_text_len(), 2, "characters")
    check_eq(l:get_character_len(), 4, "display length")
    l:set_text_utf8("a\226\130\172")
    check_eq(l:get_text_len(), 2)
    check_eq(l:get_character_len(), 3)
    check_eq(l:get_text_gbk(), "a\128", "the euro sign in GBK")
    l:set_text_utf8("\240\159\152\128")  -- outside GBK
    check_eq(l:get_text_gbk(), "?????", "no GBK form")
    l:set_text_gbk("a\255\255")
    check_eq(l:get_text_utf8(), "", "GBK that does not convert")
    l:set_text_utf8("x")
    l:set_text_utf8(nil)
    check_eq(l:get_text_utf8(), "", "nil text")
    check_eq(l:get_text_len(), 0)
    l:set_text_utf8(12)
    check_eq(l:get_text_utf8(), "12", "a number as its text")
end)

test("labels pushed by type code and base methods", function()
    local l = slabel.create_slabel()
    l:set_name("lbl")
    l:set_alpha(100)
    check_eq(l:get_alpha(), 100, "sabstract method through the label")
    local root = make_widget(16, 100, 100)
    add_child(root, l)
    local again = sbase.find(root, "lbl")
    check_eq(swig_type(again), "sui::slabel *", "find gives the label class")
    check(swig_equals(again, l), "same object")
    check_error(function() slabel.create_slabel(1) end, "Error in create_slabel expected 0..0 args, got 1")
end)

-- A glyph atlas is (font size x (view scale + 1)) on each side: a size
-- beyond the largest whose atlas fits 2048 pixels is held to that one, for
-- a label on screen and for one from a script alike.
test("font sizes are held to the largest atlas", function()
    local _, _, largest = atlas_sides()
    check(largest >= 100 and largest <= 1024, "largest size " .. largest)
    local l = slabel.create_slabel()
    l:set_text_utf8("Wg")
    l:set_position(0, 0)
    local mgr = smanager.smanager_get_instance()
    mgr:show_sui(l)
    frame()
    for _, size in ipairs({ 10000, 100000, 2147483647, 1e300, largest + 1 }) do
        l:set_font_size(size)
        check_eq(l:get_font_size(), largest, "set_font_size(" .. tostring(size) .. ")")
        frame()
        local w, h = atlas_sides()
        check(w <= 2048 and h <= 2048, "atlas " .. w .. " x " .. h .. " for " .. tostring(size))
    end
    l:set_font_size(largest - 1)
    check_eq(l:get_font_size(), largest - 1, "below the largest size")
    mgr:hide_sui(l)
    frame()
end)
