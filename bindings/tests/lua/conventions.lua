-- Binding conventions, seen from a script, on the test modules `probe` and
-- `probe_ext` (widget <- label <- button, widget <- list; value class size).

test("modules are global tables; unknown names read nil, new names are kept", function()
    check_eq(type(probe), "table", "probe")
    check_eq(type(probe_ext), "table", "probe_ext")
    check_eq(probe.no_such_function, nil, "unknown name")
    probe.added_by_script = 5
    check_eq(rawget(probe, "added_by_script"), 5, "stored in the module table")
    check_eq(type(probe.create_widget), "function", "module function")
end)

test("class tables live in the registry table SWIG under the class name", function()
    local w = probe.create_widget()
    local mt = getmetatable(w)
    check_eq(mt[".type"], "widget", ".type")
    check_eq(type(mt[".fn"].get_x), "function", ".fn")
    check_eq(type(mt.__gc), "function", "__gc")
    check_eq(mt.__eq, nil, "no __eq: handles compare as values")
    check_eq(mt.__tostring, nil, "no __tostring")
    check_eq(mt[".fn"].__disown, nil, "no __disown")
    check_eq(type(getmetatable(probe.size(1, 2))[".get"].width), "function", "attribute getter")
end)

test("argument count errors", function()
    local w = probe.create_widget()
    check_error(function() return w:get_x(1) end, "Error in probe::widget::get_x expected 1..1 args, got 2")
    check_error(function() return probe.create_widget(1) end, "Error in create_widget expected 0..0 args, got 1")
    check_error(function() return w:set_x() end, "Error in probe::widget::set_x expected 2..2 args, got 1")
    check_error(function() return probe.widget.instances(1) end,
        "Error in probe::widget::instances expected 0..0 args, got 1")
end)

test("argument type errors name the qualified member and the found type", function()
    local w = probe.create_widget()
    check_error(function() w:set_touch_event(1) end,
        "Error in probe::widget::set_touch_event (arg 2), expected 'bool' got 'number'")
    check_error(function() w:set_touch_event(nil) end,
        "Error in probe::widget::set_touch_event (arg 2), expected 'bool' got 'nil'")
    check_error(function() w:set_x("abc") end, "Error in probe::widget::set_x (arg 2), expected 'int' got 'string'")
    check_error(function() w:set_x({}) end, "Error in probe::widget::set_x (arg 2), expected 'int' got 'table'")
    check_error(function() w:set_name({}) end,
        "Error in probe::widget::set_name (arg 2), expected 'char const *' got 'table'")
    check_error(function() w:set_big(true) end,
        "Error in probe::widget::set_big (arg 2), expected 'long long' got 'boolean'")
    check_error(function() probe.create_list():add({}) end,
        "Error in probe::list::add (arg 2), expected 'probe::widget *' got 'table'")
end)

test("a handle of an unrelated class names the wrapper and both classes", function()
    local l, lst = probe.create_label(), probe.create_list()
    check_error(function() lst.get_at(l, 0) end, "Error in list_get_at (arg 1), expected 'probe::list *' got 'probe::label *'")
    check_error(function() lst.get_at({}, 0) end, "Error in probe::list::get_at (arg 1), expected 'probe::list *' got 'table'")
    check_error(function() l:move_to(1, l) end,
        "Error in widget_move_to (arg 3), expected 'probe::list *' got 'probe::label *'")
    -- Objects are converted before ranges are checked.
    check_error(function() l:move_to(-1, l) end,
        "Error in widget_move_to (arg 3), expected 'probe::list *' got 'probe::label *'")
    check_error(function() l:move_to(-1, lst) end, "number must not be negative")
    check_error(function() local s = probe.size(1, 2); l.get_x(s) end,
        "Error in label_get_x (arg 1), expected 'probe::label *' got 'probe::size *'")
end)

test("numbers: truncation, numeric strings, saturation, unsigned ranges", function()
    local w = probe.create_widget()
    local cases = {
        { "set_x", 2.9, "get_x", 2 }, { "set_x", -2.9, "get_x", -2 }, { "set_x", "3", "get_x", 3 },
        { "set_x", " 0x10 ", "get_x", 16 }, { "set_x", 1e300, "get_x", 2147483647 },
        { "set_x", -1e300, "get_x", -2147483648 }, { "set_x", 0/0, "get_x", 0 },
        { "set_x", 1/0, "get_x", 2147483647 }, { "set_small", 40000, "get_small", 32767 },
        { "set_small", -40000, "get_small", -32768 }, { "frame", 4294967296 * 4, "get_frame", 4294967295 },
        { "frame", 7.99, "get_frame", 7 }, { "frame", -0.0, "get_frame", 0 },
        { "set_big", 2^70, "get_big", 2^63 }, { "set_big", -2^70, "get_big", -2^63 },
        { "set_big", 2^53, "get_big", 2^53 }, { "set_alpha", 0.1, "get_alpha", 0.10000000149011612 },
        { "set_alpha", 1e300, "get_alpha", 3.4028234663852886e38 },
        { "set_alpha", -1e300, "get_alpha", -3.4028234663852886e38 },
    }
    for i, c in ipairs(cases) do
        w[c[1]](w, c[2])
        local got = w[c[3]](w)
        if math.abs(got - c[4]) > math.abs(c[4]) * 1e-15 then
            error(string.format("case %d: %s(%s) read back %.17g, expected %.17g", i, c[1], tostring(c[2]), got, c[4]))
        end
    end
    check_error(function() w:frame(-1) end, "number must not be negative")
    check_error(function() w:frame(-0.5) end, "number must not be negative")
    check_error(function() w:next_frame(-1) end, "number must not be negative")
    check_eq(w:get_frame(), 0, "a failed call changes nothing")
end)

test("texts: numbers are taken as text, nil is a null text and reads back nil", function()
    local w = probe.create_widget()
    check_eq(w:get_name(), nil, "null text")
    w:set_name(12)
    check_eq(w:get_name(), "12", "number as text")
    w:set_name("a\0b")
    check_eq(w:get_name(), "a", "up to the first zero byte")
    w:set_name(nil)
    check_eq(w:get_name(), nil, "nil")
end)

test("overloads by count and type, in declaration order", function()
    local w = probe.create_widget()
    check_eq(w:next_frame(), 1, "next_frame()")
    check_eq(w:next_frame(5), 6, "next_frame(unsigned int)")
    check_eq(w:next_frame("2"), 8, "numeric string")
    local message = "Wrong arguments for overloaded function 'widget_next_frame'\n" ..
        "  Possible C/C++ prototypes are:\n" ..
        "    probe::widget::next_frame()\n" ..
        "    probe::widget::next_frame(unsigned int)\n"
    check_error(function() w:next_frame(1, 2) end, message, "too many")
    check_error(function() w:next_frame("x") end, message, "not a number")
    check_error(function() w:next_frame(true) end, message, "boolean")
    check_error(function() probe.size(1) end,
        "Wrong arguments for overloaded function 'new_size'\n  Possible C/C++ prototypes are:\n" ..
        "    probe::size::size()\n    probe::size::size(int,int)\n")
end)

test("nil is a null object, but never the object of a method", function()
    local w = probe.create_widget()
    w:set_parent(nil)
    check_eq(w:get_parent(), nil, "null result is nil")
    check_error(function() w.get_x(nil) end,
        "Error in probe::widget::get_x (arg 1), expected 'probe::widget *' got 'nil'")
    check_error(function() w.get_x() end, "Error in probe::widget::get_x expected 1..1 args, got 0")
    check_error(function() probe.create_label().set_text(nil, "x") end,
        "Error in probe::label::set_text (arg 1), expected 'probe::label *' got 'nil'")
end)

test("member search: base members through derived handles, own members win", function()
    local l = probe.create_label()
    l:set_x(5)
    check_eq(l:get_x(), 1005, "label's own get_x")
    check_eq(probe.create_widget().get_x(l), 5, "the base method called directly")
    l:set_alpha(0.5)
    check_eq(l:get_alpha(), 0.5, "base method")
    check_eq(l:kind(), "label", "virtual call")
    local b = probe_ext.create_button()
    check_eq(b:kind(), "button", "class of another module")
    b:set_text("ok")
    check_eq(b:get_text(), "ok", "method of the base module")
    check_eq(b:press(), 1, "own method")
    check_eq(b.no_such_member, nil, "unknown member reads nil")
end)

test("assigning an unknown field leaves no trace; attributes have setters", function()
    local w = probe.create_widget()
    w.made_up = 5
    check_eq(w.made_up, nil, "dropped")
    w.get_x = 7
    check_eq(type(w.get_x), "function", "methods cannot be replaced")
    local s = probe.size(3, 4)
    check_eq(s.width, 3, "getter")
    s.width = 9.7
    check_eq(s.width, 9, "setter converts")
    s.depth = 1
    check_eq(s.depth, nil, "unknown attribute")
    check_error(function() s.width = "x" end, "Error in probe::size::width (arg 2), expected 'int' got 'string'")
end)

test("swig_type and swig_equals", function()
    local l = probe.create_label()
    check_eq(swig_type(nil), "nil", "nil")
    check_eq(swig_type(1), "number", "number")
    check_eq(swig_type("x"), "string", "string")
    check_eq(swig_type({}), "table", "table")
    check_eq(swig_type(print), "function", "function")
    check_eq(swig_type(true), "boolean", "boolean")
    check_eq(swig_type(l), "probe::label *", "handle")
    check_eq(swig_type(probe_ext.create_button()), "probe::button *", "handle of another module")
    check_eq(swig_type(newproxy()), "userdata (unknown type)", "foreign userdata")
    check_eq(swig_equals(l, 1), nil, "not a userdata")
    check_eq(swig_equals(l, newproxy()), nil, "foreign userdata")
    local lst = probe.create_list()
    lst:add(l)
    local a, b = lst:get_at(0), lst:get_at(0)
    check(a ~= b, "two handles of one object are not ==")
    check_eq(swig_equals(a, b), true, "swig_equals of two handles of one object")
    check_eq(swig_equals(a, l), true, "whatever class they were pushed as")
    check_eq(swig_equals(a, lst), false, "different objects")
    check_eq(swig_type(a), "probe::widget *", "pushed as the declared result class")
end)

test("other userdata is never read as a handle", function()
    local w = probe.create_widget()
    local p = newproxy(true)
    check_error(function() w:set_parent(p) end,
        "Error in widget_set_parent (arg 2), expected 'probe::widget *' got 'userdata (unknown type)'")
    check_error(function() w.get_x(p) end,
        "Error in widget_get_x (arg 1), expected 'probe::widget *' got 'userdata (unknown type)'")
    local mt = getmetatable(w)
    check_eq(mt.__index(p, "get_x"), nil, "__index by hand")
    check_eq(mt.__index(5, "get_x"), nil, "__index of a number")
    mt.__newindex(p, "x", 1)
    getmetatable(probe.size(1, 1)).__gc(p)
    local pm = getmetatable(probe)
    check_eq(pm.__index(5, "x"), nil, "module __index by hand")
    pm.__newindex(5, "x", 1)
    check_eq(probe.is_null(nil), true, "void *: nil")
    check_eq(probe.is_null(w), false, "void *: any handle")
    check_error(function() probe.is_null(p) end, "Error in is_null (arg 1), expected 'void *' got 'userdata (unknown type)'")
    check_error(function() probe.is_null({}) end, "Error in is_null (arg 1), expected 'void *' got 'table'")
    check_error(function() mt.__gc(5) end, "Error in probe::widget::__gc (arg 1), expected 'probe::widget *' got 'number'")
end)

test("C++ exceptions become Lua errors", function()
    local w = probe.create_widget()
    check_error(function() w:fail(1) end, "Error in probe::widget::fail(int): probe failure")
    check_error(function() w:fail(2) end, "Error in probe::widget::fail(int): unknown exception")
    check_eq(w:fail(3), 3, "no exception")
    -- A Lua error raised inside a wrapped call passes through as itself.
    check_error(function() probe.raise_lua("from inside") end, "from inside")
    check_eq(w:fail(4), 4, "the state is fine afterwards")
end)

test("each handle holds one reference and gives it back once", function()
    full_gc()
    local alive = probe.widgets_alive()
    local lst = probe.create_list()
    local l = probe.create_label()
    check_eq(probe.ref_count(l), 1, "a create function's handle holds the first reference")
    lst:add(l)
    check_eq(probe.ref_count(l), 2, "the list keeps one")
    local a, b = lst:get_at(0), lst:get_at(0)
    check_eq(probe.ref_count(l), 4, "every other handle takes one")
    local c = probe.first_child(lst)
    check_eq(probe.ref_count(l), 5, "a lent result gets its reference from the binding")
    check_eq(probe.first_child(probe.create_list()), nil, "null result")
    a, b, c = nil, nil, nil
    full_gc()
    check_eq(probe.ref_count(l), 2, "collected handles give theirs back")
    l = nil
    full_gc()
    check_eq(probe.widgets_alive(), alive + 2, "the list still keeps the label")
    lst = nil
    full_gc()
    check_eq(probe.widgets_alive(), alive, "all gone")
end)

test("__gc by hand releases once; the handle is dead afterwards", function()
    full_gc()
    local alive = probe.widgets_alive()
    local keep = probe.create_list()
    local w = probe.create_widget()
    keep:add(w)
    check_eq(probe.ref_count(w), 2, "before")
    w:__gc()
    check_eq(probe.ref_count(keep:get_at(0)), 2, "one released (plus the probe's handle)")
    w:__gc()
    w.__gc(w)
    full_gc()
    check_eq(probe.ref_count(keep:get_at(0)), 2, "never twice")
    check_error(function() w:get_x() end,
        "Error in widget_get_x (arg 1), expected 'probe::widget *' got 'released object'")
    w, keep = nil, nil
    full_gc()
    check_eq(probe.widgets_alive(), alive, "all gone")
end)

test("derived classes inherit the collection hook, in this module and others", function()
    full_gc()
    local alive = probe.widgets_alive()
    do
        local made = { probe.create_widget(), probe.create_label(), probe.create_list(), probe_ext.create_button() }
        check_eq(probe.widgets_alive(), alive + 4, "made")
        for _, h in ipairs(made) do
            check_eq(getmetatable(h).__gc, getmetatable(made[1]).__gc, swig_type(h) .. " hook")
        end
    end
    full_gc()
    check_eq(probe.widgets_alive(), alive, "every class released its reference")
end)

test("value objects belong to their handle", function()
    full_gc()
    local alive = probe.sizes_alive()
    local s = probe.size(2, 3)
    local d = probe.double_size(s)
    check_eq(d.width, 4, "result copy")
    check_eq(probe.sizes_alive(), alive + 2, "two objects")
    getmetatable(d).__gc(d)
    getmetatable(d).__gc(d)
    check_eq(probe.sizes_alive(), alive + 1, "deleted once")
    s, d = nil, nil
    full_gc()
    check_eq(probe.sizes_alive(), alive, "deleted with their handles")
end)
