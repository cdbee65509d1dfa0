-- gupdate against the local update server (port in server_port). The server
-- holds release 1 (a.txt), release 2 (b.txt), the files extra.txt and
-- ui/lib.sui served by name only, and answers every version check with the
-- error reply ("busy", "try later") first.

-- Every report function records its arguments (with their count in n).
calls = {}
upd = {}
local function recorder(name)
    return function(...)
        calls[name] = calls[name] or {}
        table.insert(calls[name], { n = select('#', ...), ... })
    end
end
for _, name in ipairs({ 'state', 'progress', 'complete', 'result', 'error', 'gprogress', 'gcomplete' }) do
    upd[name] = recorder(name)
end
__sui__ = recorder('sui')

local function count(name) return calls[name] and #calls[name] or 0 end
local function last(name) return calls[name] and calls[name][#calls[name]] end
local function check_args(actual, expected, label)
    check(actual, label .. ': no call')
    check_eq(actual.n, #expected, label .. ' argument count')
    for i = 1, #expected do check_eq(actual[i], expected[i], label .. ' argument ' .. i) end
end
local function wait_count(name, n, label)
    check(wait_for(function() return count(name) >= n end, 15000), label or ('reports of ' .. name))
end

test("argument errors are raised before anything is done", function()
    local cases = {
        { function() gupdate.set_use_http(1) end, "Error in set_use_http (arg 1), expected 'bool' got 'number'" },
        { function() gupdate.add_down_group(1, 'p', 'c') end,
          "Error in add_down_group (arg 4), expected 'table' got 'no value'" },
        { function() gupdate.add_down_group(1, 'p', 'c', 'a.txt') end,
          "Error in add_down_group (arg 4), expected 'table' got 'string'" },
        { function() gupdate.add_down_group() end, "Error in add_down_group expected 3..4 args, got 0" },
        { function() gupdate.add_down_group(1, 'p', 'c', {}, 1) end, "Error in add_down_group expected 3..4 args, got 5" },
        { function() gupdate.add_down_group('x', 'p', 'c', {}) end,
          "Error in add_down_group (arg 1), expected 'unsigned char' got 'string'" },
        { function() gupdate.add_down_group(1, {}, 'c', { 'a.txt' }) end,
          "Error in add_down_group (arg 2), expected 'char const *' got 'table'" },
        { function() gupdate.add_down_group(-1, 'p', 'c', { 'a.txt' }) end, "number must not be negative" },
        { function() gupdate.http_add_group(1, 'p') end, "Error in http_add_group expected 3..4 args, got 2" },
        { function() gupdate.http_add_group(1, 'p', 'c') end,
          "Error in http_add_group (arg 4), expected 'table' got 'no value'" },
        { function() gupdate.set_device_id(-1) end, "number must not be negative" },
        { function() gupdate.add_down('a.txt', -5, 'p', 'c') end, "number must not be negative" },
        { function() gupdate.check_op(1, 'p', 'c') end, "Error in check_op expected 4..4 args, got 3" },
        { function() gupdate.change_level(1) end, "Error in change_level expected 2..2 args, got 1" },
    }
    for i, c in ipairs(cases) do check_error(c[1], c[2], 'case ' .. i) end
    check_eq(#groups(), 0, 'groups made')
end)

test("functions that keep nothing and fixed answers", function()
    check_eq(select('#', gupdate.set_use_http(true)), 0, 'set_use_http results')
    check_eq(select('#', gupdate.set_default_url('http://127.0.0.1/')), 0, 'set_default_url results')
    check_eq(select('#', gupdate.http_add_group(1, 'p', 'c', { 'a.txt' })), 0, 'http_add_group results')
    check_eq(#groups(), 0, 'groups after http_add_group')
    check_eq(gupdate.change_level(12345, 3), false, 'change_level')
    check_eq(gupdate.start_auto_update(), true, 'start_auto_update')
    check_eq(gupdate.remove_by_groupid(12345), false, 'remove_by_groupid of no group')
    local speed = gupdate.get_speed()
    check_eq(type(speed), 'number', 'speed type')
    check_eq(math.floor(speed), speed, 'speed is whole')
end)

test("groups made without a session keep priority and name order", function()
    gupdate.add_down_group(5, 'upd.gprogress', 'upd.gcomplete',
        { 'b.txt', 'a.txt', {}, 7, skip = 'x.txt' })
    local g = groups()
    check_eq(#g, 1, 'groups')
    check_eq(g[1].priority, 5, 'priority')
    check_eq(g[1].progress, 'upd.gprogress', 'progress name')
    check_eq(g[1].complete, 'upd.gcomplete', 'complete name')
    check_eq(table.concat(g[1].names, ','), 'b.txt,a.txt,7', 'names')
    gupdate.remove_all()
    check_eq(#groups(), 0, 'groups after remove_all')

    -- Only string keys: a group of no files, reported done at once as "".
    gupdate.add_down_group(2, 'upd.gprogress', 'upd.gcomplete', { a = 'a.txt', b = 'b.txt' })
    check_args(last('gcomplete'), { '', true, 0, 0, 0 }, 'empty group')
    check_eq(#groups(), 0, 'groups after the empty one')
    calls = {}
end)

test("create without a host or a port connects nothing", function()
    gupdate.create(nil, server_port, 'upd.state')
    check(not has_session(), 'session without a host')
    gupdate.create('127.0.0.1', nil, 'upd.state')
    check(not has_session(), 'session without a port')
    check_eq(count('state'), 0, 'state reports')
end)

test("version check, error reply and automatic update", function()
    gupdate.set_error_script('upd.error')
    gupdate.set_error_script(nil)  -- keeps the name
    gupdate.set_device_id(77)
    gupdate.create('127.0.0.1', server_port, 'upd.state')
    wait_count('state', 1, 'connected')
    check_args(last('state'), { 1 }, 'state')

    gupdate.check_op(0, 'upd.progress', 'upd.complete', 'upd.result')
    wait_count('result', 1, 'version answer')
    check_args(last('error'), { 'busy', 'try later' }, 'error reply')
    local r = last('result')
    check_eq(r.n, 3, 'version answer argument count')
    check_eq(r[1], 2, 'newest version')
    check(r[2] > 20, 'total bytes of the automatic group')
    check(r[3] > 0, 'automatic group id')
    -- The automatic complete function hears of the answer under " ".
    local c = last('complete')
    check_eq(c.n, 5, 'version complete argument count')
    check_eq(c[1], ' ', 'version complete name')
    check_eq(c[2], true, 'version complete success')
    check_eq(c[5], 2, 'files in the list')

    check_eq(gupdate.start_auto_update(), true, 'start_auto_update')
    wait_count('complete', 3, 'automatic files')
    local seen = {}
    for i = 2, 3 do
        local f = calls.complete[i]
        check_eq(f.n, 5, 'file complete argument count')
        check_eq(f[2], true, f[1] .. ' success')
        check_eq(f[4], i - 1, f[1] .. ' done count')
        check_eq(f[5], 2, f[1] .. ' total')
        seen[f[1]] = f[3]
    end
    check_eq(seen['a.txt'], 1, 'version of a.txt')
    check_eq(seen['b.txt'], 2, 'version of b.txt')
    -- Progress: (name, received, size), the last one complete.
    local sizes = {}
    for _, p in ipairs(calls.progress) do
        check_eq(p.n, 3, 'progress argument count')
        check(p[2] <= p[3], 'received within size')
        sizes[p[1]] = p
    end
    check(sizes['b.txt'] and sizes['b.txt'][2] == sizes['b.txt'][3], 'b.txt progress reached its size')
end)

test("a named group reports progress and completion", function()
    gupdate.add_down_group(5, 'upd.gprogress', 'upd.gcomplete', { 'extra.txt' })
    wait_count('gcomplete', 1, 'extra.txt')
    check_args(last('gcomplete'), { 'extra.txt', true, 0, 1, 1 }, 'extra.txt complete')
    local p = last('gprogress')
    check_eq(p[1], 'extra.txt', 'progress name')
    check_eq(p[2], p[3], 'progress complete')
end)

test("a failed file is logged, then completes false", function()
    capture_logs()
    local log_first
    upd.gcomplete = function(...)
        log_first = logged('[DOWN] FILE DOWN ERROR:missing.txt sciprt:upd.gcomplete')
        recorder('gcomplete')(...)
    end
    calls = {}
    gupdate.add_down('missing.txt', 7, 'upd.gprogress', 'upd.gcomplete')
    wait_count('gcomplete', 1, 'missing.txt')
    check_args(last('gcomplete'), { 'missing.txt', false, 0, 1, 1 }, 'missing.txt complete')
    check_eq(log_first, true, 'logged before the call')

    -- No complete function: the failure is still logged, nothing is called.
    gupdate.add_down('missing2.txt', 7, '', '')
    check(wait_for(function() return logged('FILE DOWN ERROR:missing2.txt sciprt:') end, 15000), 'missing2 logged')
    check_eq(count('gcomplete'), 1, 'calls for missing2')
end)

test("UI library downloads report to the UI, not to a script", function()
    capture_logs()
    set_ui_hook(true)
    calls = {}
    ui_request('ui/other.sui')
    check(ui_waiting('ui/other.sui'), 'waiting for the library')
    local g = groups()
    check_eq(#g, 1, 'groups')
    check_eq(g[1].priority, 100, 'library priority')
    check_eq(g[1].complete, '__sui__', 'marker')
    check(wait_for(function() return not ui_waiting('ui/other.sui') end, 15000), 'library arrived')
    -- A failed library file leaves the registry too, and logs nothing.
    ui_request('ui/missing.sui')
    check(wait_for(function() return not ui_waiting('ui/missing.sui') end, 15000), 'missing library given up')
    check(not logged('FILE DOWN ERROR:ui/missing.sui'), 'failure of a library logged')
    check_eq(count('sui'), 0, 'script calls under __sui__')
    set_ui_hook(false)
end)

test("a UI library group without a download hook calls __sui__", function()
    gupdate.add_down('ui/lib.sui', 100, '__sui__', '__sui__')
    wait_for(function()
        for _, c in ipairs(calls.sui or {}) do if c.n == 5 then return true end end
        return false
    end, 15000)
    local done
    for _, c in ipairs(calls.sui or {}) do if c.n == 5 then done = c end end
    check_args(done, { 'ui/lib.sui', true, 0, 1, 1 }, '__sui__ complete')
end)
