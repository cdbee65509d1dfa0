-- s_system: the device and locale tables, getinfo, the debug switches and
-- the reachability function in the scripted mode (set_network, wait_for).

local device_keys = { "name", "model", "serial", "macaddress", "wifi_macaddress", "sim_countrycode", "sim_serial",
    "cpu_serial", "cpu_model", "system_name", "system_version", "identifier", "identifierForVendor" }
local locale_keys = { "country", "language", "displayname", "currencycode", "currencysymbol" }

-- The three forms of one table: every key, always a string; answers them.
local function three_forms(kind, keys)
    local forms = {}
    for _, form in ipairs({ 'utf8', 'gbk', 'encrypt' }) do
        local t = s_system['get_' .. kind .. '_info_' .. form]()
        local n = 0
        for _ in pairs(t) do n = n + 1 end
        check_eq(n, #keys, form .. ' key count')
        for _, k in ipairs(keys) do check_eq(type(t[k]), 'string', form .. ' ' .. k) end
        forms[#forms + 1] = t
    end
    return unpack(forms)
end

test("device table in its three forms", function()
    local plain, gbk, digest = three_forms('device', device_keys)
    local id = identifier()
    check_eq(plain.identifier, id, 'identifier')
    check(plain.identifier:match('^%x+%-%x+%-%x+%-%x+%-%x+$') and #id == 36, 'identifier form')
    check_eq(plain.identifier:upper(), plain.identifier, 'identifier case')
    check_eq(plain.macaddress, id, 'macaddress')
    check_eq(plain.wifi_macaddress, id, 'wifi_macaddress')
    check_eq(gnet.get_mac(), plain.identifierForVendor, 'gnet.get_mac')
    -- Empty values stay empty; the others become 32 lower-case digits.
    check_eq(digest.serial, '', 'serial digest')
    check_eq(digest.cpu_model, '', 'cpu_model digest')
    check(digest.identifier:match('^[0-9a-f]+$') and #digest.identifier == 32, 'identifier digest')
    check(digest.identifier ~= digest.name, 'digests differ')
    -- ASCII texts are the same in GBK.
    check_eq(gbk.identifier, plain.identifier, 'gbk identifier')
end)

test("locale table in its three forms", function()
    local plain, gbk, digest = three_forms('locale', locale_keys)
    for _, k in ipairs(locale_keys) do
        check_eq(#digest[k], plain[k] == '' and 0 or 32, k .. ' digest length')
        check_eq(gbk[k] == plain[k] or gbk[k] ~= '', true, k .. ' in GBK')
    end
end)

test("table functions take no argument", function()
    check_error(function() s_system.get_device_info_utf8(1) end,
        "Error in get_device_info_utf8 expected 0..0 args, got 1")
    check_error(function() s_system.get_locale_info_encrypt(nil, nil) end,
        "Error in get_locale_info_encrypt expected 0..0 args, got 2")
end)

test("getinfo", function()
    local cases = {
        { { 'ua' }, 'Hestrin' }, { { 'channel' }, '' }, { { 'deviceid' }, nil }, { { 'serial' }, '' },
        { { 5 }, '' }, { {}, nil }, { { 'ua', 'ua' }, nil }, { { {} }, nil }, { { true }, nil },
    }
    for i, c in ipairs(cases) do
        check_eq(s_system.getinfo(unpack(c[1])), c[2], 'case ' .. i)
    end
end)

test("debug switches take booleans", function()
    s_system.start_debug_log(false)
    s_system.start_debug_log(true)
    check_error(function() s_system.start_debug_error(1) end,
        "Error in start_debug_error (arg 1), expected 'bool' got 'number'")
end)

test("reachability changes reach the named function", function()
    check_eq(s_system.get_reach_internet(), 0, 'no network at launch')
    seen = {}
    net = { on_reach = function(status) seen[#seen + 1] = status end }
    s_system.set_reach_internet_script('net.on_reach')
    -- The function receives 1 Wi-Fi, 2 cellular; the query answers 2, 1.
    local steps = { { 1, 2 }, { 2, 1 }, { 0, 0 } }
    for i, step in ipairs(steps) do
        set_network(step[1])
        check(wait_for(function() return #seen == i end), 'change ' .. i)
        check_eq(seen[i], step[1], 'status ' .. i)
        check_eq(s_system.get_reach_internet(), step[2], 'get_reach_internet ' .. i)
    end
    -- The same status again is no change.
    set_network(0)
    wait_for(function() return false end, 50)
    check_eq(#seen, 3, 'calls after an unchanged status')
    -- An empty name stops the calls; the status is still followed.
    s_system.set_reach_internet_script('')
    set_network(1)
    check(wait_for(function() return s_system.get_reach_internet() == 2 end), 'status without a function')
    s_system.set_reach_internet_script(nil)
    set_network(2)
    check(wait_for(function() return s_system.get_reach_internet() == 1 end), 'status after nil')
    check_eq(#seen, 3, 'calls without a name')
end)
