-- sline on a scene of content scale 2 (128 x 128 pixels): the numbers of
-- set_points are UI pixels, so the line stores half of them (y up) and
-- draws where the numbers say on the screen.
local mgr = smanager.smanager_get_instance()

test("points from a table are UI pixels", function()
    local l = sline.create_sline()
    -- { numbers given, points stored }
    local cases = {
        { { 10, 20, 30, 40 }, { 5, -10, 15, -20 } },
        { { "10", "20", 30, 40, 0, 0 }, { 5, -10, 15, -20, 0, 0 } },
        { { 10, 20, 30 }, {} },
    }
    for _, c in ipairs(cases) do
        sline.set_points(l, c[1])
        local got = line_points(l)
        local label = table.concat(c[1], ",")
        check_eq(#got, #c[2], label .. ": count")
        for i, v in ipairs(c[2]) do check_eq(got[i], v, label .. ": number " .. i) end
    end
end)

test("a line drawn at content scale 2", function()
    local l = sline.create_sline()
    l:set_color(0xFFFFFFFF)
    sline.set_points(l, { 10, 40.5, 100, 40.5 })
    mgr:show_sui(l)
    frame()
    check_eq(rgb(50, 40), "255 255 255", "on the line")
    check_eq(rgb(50, 42), "0 0 0", "below it")
    check_eq(rgb(110, 40), "0 0 0", "past its end")
    mgr:hide_sui(l)
    frame()
end)
