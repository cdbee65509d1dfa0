-- sapp on a 96x64 headless view; "config/init.config" recorded the scene
-- size and scale in before_scene and asked for a 480x320 scene.

test("constants", function()
    local expected = {
        platform_windows = 0, platform_linux = 1, platform_maxos = 2, platform_android = 3, platform_iphone = 4,
        platform_ipad = 5, platform_black_berry = 6, platform_other = 7,
        resolution_exact_fit = 0, resolution_no_border = 1, resolution_show_all = 2,
    }
    for name, value in pairs(expected) do check_eq(sapp[name], value, name) end
    check_eq(sapp.get_platform(), sapp.platform_iphone, 'get_platform')
    check_eq(sapp.get_platform_ext(), 0, 'get_platform_ext')
    check_eq(sapp.get_client_version(), 326, 'get_client_version')
end)

test("sizes before and after the root scene", function()
    check_eq(table.concat(before_scene, ','), '0,0,0,0', 'from config/init.config')
    local w, h = sapp.get_scene_size()
    check_eq(w .. ',' .. h, '480,320', 'scene size kept for the scene')
    local sx, sy = sapp.get_scene_scale()
    check_eq(sx .. ',' .. sy, '1,1', 'scene scale')
    sapp.set_scene_scale(2, 0.5)
    sx, sy = sapp.get_scene_scale()
    check_eq(sx .. ',' .. sy, '2,0.5', 'scene scale set')
    w, h = sapp.get_screen_size()
    check_eq(w .. ',' .. h, '96,64', 'screen size')
    for _, name in ipairs({ 'get_screen_size', 'get_scene_size', 'get_scene_scale', 'get_supports_info' }) do
        check_error(function() sapp[name](1) end, 'Error in sapp.' .. name .. ' expected 0..0 args, got 1', name)
    end
end)

test("frame rate", function()
    sapp.set_fps(30)
    check(math.abs(animation_interval() - 1 / 30) < 1e-9, 'set_fps(30)')
    sapp.set_fps(0)
    sapp.set_fps(-5)
    check(math.abs(animation_interval() - 1 / 30) < 1e-9, 'set_fps below 1')
end)

test("set_base_config applies keys of the right type only", function()
    sapp.set_fps(60)
    local cases = {
        { { fps = 0 }, 1 / 60, 15000, 'Thonburi-Bold' },
        { { fps = '20' }, 1 / 60, 15000, 'Thonburi-Bold' },
        { { fps = 20.9 }, 1 / 20, 15000, 'Thonburi-Bold' },
        { { sfont_texture_lazy_destroy_time = '5' }, 1 / 20, 15000, 'Thonburi-Bold' },
        { { sfont_texture_lazy_destroy_time = 5000.7, sfont_default_font_name = 'DejaVu Sans' }, 1 / 20, 5000,
          'DejaVu Sans' },
        { { sfont_default_font_name = 12, stexture_lazy_load = true }, 1 / 20, 5000, 'DejaVu Sans' },
        { {}, 1 / 20, 5000, 'DejaVu Sans' },
    }
    for i, c in ipairs(cases) do
        check(rawequal(sapp.set_base_config(c[1]), c[1]), 'case ' .. i .. ' answers its table')
        check(math.abs(animation_interval() - c[2]) < 1e-9, 'case ' .. i .. ' interval')
        local idle, font = font_settings()
        check_eq(idle, c[3], 'case ' .. i .. ' atlas idle time')
        check_eq(font, c[4], 'case ' .. i .. ' default font')
    end
    -- The UI system's budgets and switches.
    local function ui() return table.concat({ tostring(select(1, ui_settings())), tostring(select(2, ui_settings())),
        tostring(select(3, ui_settings())), tostring(select(4, ui_settings())), tostring(select(5, ui_settings())),
        select(6, ui_settings()), tostring(select(7, ui_settings())) }, ',') end
    local before = ui()
    sapp.set_base_config({ texure_factory_work_time = '4', stexture_lazy_load = false, sui_filter_by_scene = 1,
        sui_default_ui_path = 5 })
    check_eq(ui(), before, 'wrong types change nothing')
    sapp.set_base_config({ stexture_lazy_load = false })
    check_eq(ui(), before, 'lazy flag without its budget')
    sapp.set_base_config({ texure_factory_work_time = 4, stexture_lazy_load = false, stexture_lazy_work_time = 3,
        sui_filter_by_scene = true, sui_filter_by_screen = true, sui_default_ui_path = 'ui/',
        sui_is_show_status_info = true, sui_is_show_director_status_info = false,
        sani_resource_lazy_destroy_time = 100 })
    check_eq(ui(), '4,false,3,true,true,ui/,100', 'every UI key applied')
    check_error(function() sapp.set_base_config(5) end, 'set_base_config: argument is not table')
    check_error(function() sapp.set_base_config() end, 'Error in set_base_config expected 1..1 args, got 0')
    sapp.set_base_config({ sfont_texture_lazy_destroy_time = 15000, sfont_default_font_name = 'Thonburi-Bold' })
end)

test("texture compression as the GL context offers it", function()
    local ext = gl_extensions()
    check(#ext > 0, 'extension string')
    local function has(name) return ext:find(name, 1, true) ~= nil end
    local info = sapp.get_supports_info()
    check_eq(info.supports_pvrtc, has('GL_IMG_texture_compression_pvrtc'), 'pvrtc')
    check_eq(info.supports_s3tc, has('GL_EXT_texture_compression_s3tc') or has('GL_OES_texture_compression_S3TC'),
        's3tc')
    check_eq(info.supports_atitc, has('GL_AMD_compressed_ATC_texture') or has('GL_ATI_texture_compression_atitc'),
        'atitc')
    check_eq(info.supports_etc, false, 'etc')
end)

test("design resolution and values that do nothing", function()
    sapp.set_design_resolution_size(192, 128, sapp.resolution_show_all)
    local w, h = design_size()
    check_eq(w .. ',' .. h, '192,128', 'design size')
    sapp.set_design_resolution_size(10, 10, 3)
    sapp.set_design_resolution_size(10, 10, -1)
    w, h = design_size()
    check_eq(w .. ',' .. h, '192,128', 'design size after bad models')
    sapp.open_url(nil)
    sapp.open_platform_login(nil)
    sapp.other_login_result(1)
    sapp.other_login_result(1, 2)
    sapp.exec_java_event(1, 'x')
    sapp.wxShareText(1, 'a', 'b')
    sapp.wxShareUrl(1, 'a', 'b', 'c')
    sapp.hide_all()
    local ok, err = pcall(sapp.other_login_result, 'x')
    check(not ok and err:find("Wrong arguments for overloaded function 'other_login_result'", 1, true),
        'other_login_result with a text')
end)

-- Every size and touch position is multiplied or divided by the content
-- scale and the design size: NaN, infinities, 0 and negatives are refused
-- before anything changes; any positive finite number passes.
test("content scale and design size must be positive and finite", function()
    sapp.set_content_scale_factory(1)
    sapp.set_design_resolution_size(192, 128, sapp.resolution_show_all)
    local nan, inf = 0 / 0, 1 / 0
    local function refusal(name, arg, value)
        return "Error in " .. name .. " (arg " .. arg .. "), expected 'positive finite float' got '" ..
            tostring(value) .. "'"
    end
    local cases = {
        { function() sapp.set_content_scale_factory(nan) end, refusal("set_content_scale_factory", 1, nan) },
        { function() sapp.set_content_scale_factory(inf) end, refusal("set_content_scale_factory", 1, inf) },
        { function() sapp.set_content_scale_factory(-inf) end, refusal("set_content_scale_factory", 1, -inf) },
        { function() sapp.set_content_scale_factory(0) end, refusal("set_content_scale_factory", 1, 0) },
        { function() sapp.set_content_scale_factory(-2) end, refusal("set_content_scale_factory", 1, -2) },
        { function() sapp.set_design_resolution_size(nan, 10, 0) end, refusal("set_design_resolution_size", 1, nan) },
        { function() sapp.set_design_resolution_size(10, inf, 0) end, refusal("set_design_resolution_size", 2, inf) },
        { function() sapp.set_design_resolution_size(0, 10, 0) end, refusal("set_design_resolution_size", 1, 0) },
        { function() sapp.set_design_resolution_size(10, -1, 2) end, refusal("set_design_resolution_size", 2, -1) },
    }
    for i, c in ipairs(cases) do
        check_error(c[1], c[2], "case " .. i)
        check_eq(content_scale(), 1, "case " .. i .. " content scale kept")
        local w, h = design_size()
        check_eq(w .. ',' .. h, '192,128', "case " .. i .. " design size kept")
    end
    sapp.set_content_scale_factory(1e30)
    check(content_scale() > 9.9e29, "a huge scale passes")
    sapp.set_content_scale_factory(1e300)
    check(content_scale() > 3.4e38 and content_scale() < 1 / 0, "beyond a float: the largest float")
    sapp.set_design_resolution_size(1e30, 1e-30, sapp.resolution_exact_fit)
    check_eq(select(2, design_size()) > 0, true, "a tiny design size passes")
    -- Without borders the larger scale spans both sides: a viewport as wide
    -- as GL allows, not an overflow.
    sapp.set_design_resolution_size(1e30, 1e-30, sapp.resolution_no_border)
    check(viewport_width() > 1000, "viewport width " .. viewport_width())
    sapp.set_content_scale_factory(1)
    sapp.set_design_resolution_size(192, 128, sapp.resolution_show_all)
end)
