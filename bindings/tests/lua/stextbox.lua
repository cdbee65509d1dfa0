-- stextbox on the keyboard stand-in: focus opens text input, the keyboard
-- notifications reach the named functions, typed text meets the limit, and
-- a password box keeps its real text.
local events = {}
tb = {}
local names = { "focus", "unfocus", "onenter", "oninsert", "ondelete", "onchange",
    "keyboard_will_show", "keyboard_did_show", "keyboard_will_hide", "keyboard_did_hide" }
for _, n in ipairs(names) do
    tb[n] = function(...)
        events[#events + 1] = { name = n, n = select("#", ...), ... }
    end
end

local function named(n)
    local out = {}
    for _, e in ipairs(events) do if e.name == n then out[#out + 1] = e end end
    return out
end

local function new_box()
    local b = stextbox.create_stextbox()
    for _, n in ipairs(names) do b["set_script_" .. n](b, "tb." .. n) end
    b:set_position(4, 100)
    b:set_width_height(100, 30)
    b:show()
    frame()
    events = {}
    return b
end

test("a new box", function()
    local b = stextbox.create_stextbox()
    check_eq(swig_type(b), "sui::stextbox *")
    check_eq(b:get_type(), sbase.sui_type_textbox)
    check_eq(b:get_max_length(), 20)
    check_eq(stextbox.keyboard_is_show(), false)
    check_eq(b:get_font_name(), "Arial", "label methods")
    for _, n in ipairs(names) do b["set_script_" .. n](b, "tb." .. n) end
    events = {}
    check_eq(b:unfocus(), false, "not focused")
    check_eq(#events, 0, "no event")
    check_error(function() b:set_max_length(-1) end, "number must not be negative")
    b:set_max_length(4294967295)
    check_eq(b:get_max_length(), 2147483647, "a limit beyond the box's range")
    check_error(function() b:set_script_focus({}) end,
        "Error in sui::stextbox::set_script_focus (arg 2), expected 'char const *' got 'table'")
    check_eq(slabel.create_slabel().focus, nil, "a plain label has no focus")
end)

test("focus, the keyboard notifications and typing", function()
    local b = new_box()
    b:set_max_length(4)
    check_eq(b:focus(), true, "attached")
    check_eq(text_input_active(), true, "text input open")
    check_eq(stextbox.keyboard_is_show(), true, "flag follows will-show")
    local will = named("keyboard_will_show")
    check_eq(#will, 1, "will-show")
    local ev = will[1][1]
    check_eq(ev.type, "will_show")
    check_eq(ev.id, b:get_pid())
    check(ev.tary <= 0, "tary moves the UI up or not at all")
    check_eq(ev.duration, keyboard_duration, "the configured duration")
    check_eq(#named("focus"), 1, "focus event")
    check_eq(named("focus")[1][2], "foucs", "its spelling")
    check(keyboard_wait(function() return #named("keyboard_did_show") > 0 end), "did-show after the animation")
    check_eq(b:focus(), true, "already focused")
    check_eq(#named("focus"), 1, "no second focus event")

    events = {}
    for c in ("abcdef"):gmatch(".") do type_text(c) end
    check_eq(b:get_text_utf8(), "abcd", "cut at the limit")
    local inserts = named("oninsert")
    check_eq(#inserts, 6)
    check_eq(inserts[1].n, 3, "an accepted insert passes the text")
    check_eq(inserts[1][3], "a")
    check_eq(inserts[5].n, 2, "a refused insert passes two values")
    check_eq(inserts[5][2], "oninsert")
    check_eq(#named("onchange"), 4, "a change per accepted insert")

    events = {}
    check_eq(b:unfocus(), false, "unfocus answers false")
    check_eq(text_input_active(), false, "text input closed")
    check_eq(stextbox.keyboard_is_show(), false, "flag follows will-hide")
    check_eq(#named("keyboard_will_hide"), 1)
    check_eq(#named("unfocus"), 1)
    check_eq(b:unfocus(), false)
    check_eq(#named("unfocus"), 1, "a second unfocus fires nothing")
    type_text("z")
    check_eq(b:get_text_utf8(), "abcd", "no typing without focus")
end)

test("set text against the limit, and silenced events", function()
    local b = new_box()
    b:set_max_length(4)
    local cases = {
        { "abcdef", "abcd" },
        { "ab\195\169\195\169", "ab\195\169" },   -- two-byte characters count 2
        { nil, "" },
        { 12345, "1234" },
    }
    for _, c in ipairs(cases) do
        b:set_text_utf8(c[1])
        check_eq(b:get_text_utf8(), c[2], tostring(c[1]))
    end
    b:set_text_utf8("abcd")
    b:set_max_length(2)
    check_eq(b:get_text_utf8(), "abcd", "a new limit leaves the text")
    check(#named("onchange") >= 4, "set text fires the change event")
    events = {}
    b:set_script_onchange(nil)
    b:set_text_utf8("x")
    check_eq(#named("onchange"), 0, "nil name: nothing called")
    b:set_max_length(20)
    b:set_text_gbk("\196\227\186\195")
    check_eq(b:get_text_utf8(), "\228\189\160\229\165\189", "GBK in")
    check_eq(b:get_text_gbk(), "\196\227\186\195", "GBK out")
    b:set_font_color(-16777216)
    check_eq(b:get_font_color(), 4278190080)
end)

test("a password box keeps its real text", function()
    local b = smanager.load_lib("ui/box:pwd")
    check_eq(swig_type(b), "sui::stextbox *", "pushed as a text box")
    for _, n in ipairs(names) do b["set_script_" .. n](b, "tb." .. n) end
    b:set_text_utf8("abc")
    check_eq(b:get_text_utf8(), "abc", "the real text")
    check(b:focus(), "focused")
    events = {}
    type_text("d")
    check_eq(b:get_text_utf8(), "abcd")
    check_eq(named("oninsert")[1][3], "d")
    b:unfocus()
    check(not logged("abcd"), "no log line holds the text")
end)

-- The keyboard's top is multiplied by the content scale, which a script may
-- set to the largest float: the shift of the UI saturates at int's range.
test("focus under a content scale beyond all range", function()
    local b = new_box()
    sapp.set_content_scale_factory(1e300)
    check(b:focus(), "focused")
    local will = named("keyboard_will_show")
    check_eq(#will, 1, "will-show")
    check_eq(will[1][1].tary, -2147483648, "the shift")
    b:unfocus()
    sapp.set_content_scale_factory(1)
    b:hide()
    frame()
end)
