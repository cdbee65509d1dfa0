-- sabstract, sbase and smanager as the scripts see them.
local mgr = smanager.smanager_get_instance()

test("smoke", function()
    local w = make_widget(16, 20, 10)
    check_eq(swig_type(w), "sui::sbase *")
    check_eq(w:get_width(), 20)
    check_eq(w:get_ref_count(), 1)
end)
