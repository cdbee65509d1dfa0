-- simage: paths (refused ones included), sub-rectangles, flips, the owned
-- srect and ssize values, and the value constructors shared with sbase.
local PIC = "img/blocks.png"

local function rect_of(img)
    local r = img:get_stexture_srect()
    return { r.x, r.y, r.width, r.height }
end

local function check_rect(img, expected, label)
    local r = rect_of(img)
    for i = 1, 4 do check_eq(r[i], expected[i], label .. " [" .. i .. "]") end
end

local function loaded_image()
    local img = simage.create_simage()
    img:set_path(PIC)
    check(load_textures(), "textures loaded")
    check_eq(img:get_res_width(), 64, "picture shown")
    return img
end

test("a new image", function()
    local img = simage.create_simage()
    check_eq(swig_type(img), "sui::simage *")
    check_eq(img:get_type(), sbase.sui_type_image)
    check_eq(img:get_flip_x(), false)
    check_eq(img:get_flip_y(), false)
    check_eq(img:get_res_width(), 0)
    check_eq(img:get_res_height(), 0)
    check_rect(img, { 0, 0, 0, 0 }, "new")
    local size = img:get_stexture_size()
    check_eq(swig_type(size), "sui::ssize *")
    check_eq(size.width, 0)
    check_eq(size.height, 0)
    img:set_stexture_srect(1, 2, 3, 4)
    check_rect(img, { 0, 0, 0, 0 }, "no texture: nothing happens")
end)

test("set_path shows the whole picture; sub-rectangles are relative", function()
    local img = loaded_image()
    check_eq(img:get_res_height(), 64)
    local size = img:get_stexture_size()
    check_eq(size.width, 64)
    check_eq(size.height, 64)
    check_rect(img, { 0, 0, 64, 64 }, "whole")
    img:set_stexture_srect(10, 20, 30, 40)
    check_rect(img, { 10, 20, 30, 40 }, "sub-rectangle")
    check_eq(img:get_res_width(), 30)
    check_eq(img:get_res_height(), 40)
    img:set_path(PIC)
    check(load_textures(), "loaded again")
    check_rect(img, { 0, 0, 64, 64 }, "a new path drops the sub-rectangle")
end)

test("paths that change nothing, and the ones that clear", function()
    local img = loaded_image()
    local kept = { "img/none.png", "/etc/passwd", "../img/blocks.png", "img/../../img/blocks.png", "img/a\0b.png" }
    for _, path in ipairs(kept) do
        img:set_path(path)
        load_textures()
        check_eq(img:get_res_width(), 64, "kept after " .. path)
    end
    check(logged("simage:set_path: refused"), "refusals are logged")
    img:set_path("")
    check_eq(img:get_res_width(), 0, "empty clears")
    check_rect(img, { 0, 0, 0, 0 }, "cleared")
    img = loaded_image()
    img:set_path(nil)
    check_eq(img:get_res_width(), 0, "nil clears")
    check_eq(img:get_stexture_size().width, 0, "cleared region")
end)

test("flips", function()
    local img = loaded_image()
    img:set_flip_x(true)
    check_eq(img:get_flip_x(), true)
    check_eq(img:get_flip_y(), false)
    img:set_flip_y(true)
    check_eq(img:get_flip_y(), true)
    check_error(function() img:set_flip_x(1) end,
        "Error in sui::simage::set_flip_x (arg 2), expected 'bool' got 'number'")
    check_error(function() img:set_stexture_srect(1, 2, 3) end,
        "Error in sui::simage::set_stexture_srect expected 5..5 args, got 4")
    check_error(function() img:set_path({}) end,
        "Error in sui::simage::set_path (arg 2), expected 'char const *' got 'table'")
end)

test("returned values are the script's own", function()
    check(rawequal(simage.ssize, sbase.ssize), "simage.ssize is sbase.ssize")
    check(rawequal(simage.srect, sbase.srect), "simage.srect is sbase.srect")
    check_eq(swig_type(simage.srect()), "sui::srect *")
    local img = loaded_image()
    img:set_stexture_srect(1, 2, 3, 4)
    local a, b = img:get_stexture_srect(), img:get_stexture_srect()
    check(not swig_equals(a, b), "a distinct object each call")
    a.width = 99
    check_eq(b.width, 3, "changing one leaves the other")
    local size = img:get_stexture_size()
    img = nil
    full_gc()
    check_eq(b.height, 4, "the value outlives its image")
    check_eq(size.width, 64)
end)

test("images pushed by type code", function()
    local root = make_widget(16, 100, 100)
    local img = simage.create_simage()
    img:set_name("pic")
    add_child(root, img)
    local found = sbase.find(root, "pic")
    check_eq(swig_type(found), "sui::simage *")
    check(swig_equals(found, img), "the same image")
end)
