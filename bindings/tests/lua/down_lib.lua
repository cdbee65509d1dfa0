-- smanager.down_lib against the local update server (port in server_port),
-- which holds only ui/down.sui (the demo library) and sends it in 512-byte
-- chunks.
local mgr = smanager.smanager_get_instance()

states, reads, progress = {}, {}, {}
function on_state(s) states[#states + 1] = s end
function on_read(ev) reads[#reads + 1] = ev end
function on_progress(ev) progress[#progress + 1] = ev end

test("connected to the update server", function()
    gupdate.create('127.0.0.1', server_port, 'on_state')
    check(wait_for(function() return #states > 0 end, 15000), 'connected')
    check_eq(states[1], 1, 'state')
end)

test("a missing library is downloaded, then each waiting screen is read", function()
    check_eq(select("#", smanager.down_lib("ui/down.sui:screen", "on_read", "on_progress")), 0, "not here yet")
    check(ui_waiting("ui/down.sui"), "asked for")
    -- A second screen of the same file waits on the same download.
    check_eq(select("#", smanager.down_lib("ui/down.sui:screen", "on_read")), 0, "second request")
    check_eq(#reads, 0, "nothing read before the file came")
    check(wait_for(function() return #reads == 2 end, 15000), "both screens read")
    check(not ui_waiting("ui/down.sui"), "the registry is done with the file")
    for i, ev in ipairs(reads) do
        check_eq(ev.type, "read", "event " .. i)
        check(ev.handle, "a widget for screen " .. i)
        check_eq(ev.handle:get_type(), 6, "the screen component " .. i)
        check_eq(ev.handle:get_ref_count(), 1, "the handle holds the only reference " .. i)
    end
    check(not swig_equals(reads[1].handle, reads[2].handle), "a widget each")
    -- Only the first screen named a progress function; it hears the
    -- received bytes grow up to the whole size.
    check(#progress > 0, "progress reported")
    local seen = 0
    for i, ev in ipairs(progress) do
        check_eq(ev.type, "prpcess", "progress " .. i)
        check_eq(ev.name, "screen", "the placeholder's element " .. i)
        check(ev.allsize > 0 and ev.cursize <= ev.allsize and ev.cursize >= seen,
              "progress " .. i .. ": " .. ev.cursize .. " of " .. ev.allsize)
        seen = ev.cursize
    end
    check_eq(seen, progress[#progress].allsize, "up to the whole size")
    -- The downloaded screen works like any other.
    local screen = reads[1].handle
    check(mgr:show_sui(screen))
    frame()
    check_eq(screen:get_ref_count(), 2, "shown")
    check(mgr:hide_sui(screen))
    frame()
    reads = {}
    full_gc()
end)

test("a library already downloaded is read at once", function()
    local calls_before = #progress
    local w = smanager.down_lib("ui/down.sui:screen", "on_read", "on_progress")
    check(w, "built at once")
    check_eq(#reads, 1, "read at once")
    check(swig_equals(reads[1].handle, w), "the same widget")
    check_eq(w:get_ref_count(), 2, "one for each handle")
    check(not ui_waiting("ui/down.sui"), "nothing asked")
    check_eq(#progress, calls_before, "no progress")
    -- An element the library lacks: nothing to download, nil read at once.
    reads = {}
    check_eq(select("#", smanager.down_lib("ui/down.sui:nothing", "on_read")), 0, "no such element")
    check_eq(#reads, 1, "told at once")
    check_eq(reads[1].handle, nil, "no widget")
    check(not ui_waiting("ui/down.sui"), "nothing asked for a missing element")
    reads = {}
    w = nil
    full_gc()
end)

test("a library the server lacks: the read function gets nil", function()
    check_eq(select("#", smanager.down_lib("ui/none.sui:screen", "on_read")), 0)
    check(ui_waiting("ui/none.sui"), "asked for")
    check(wait_for(function() return #reads == 1 end, 15000), "told")
    check_eq(reads[1].type, "read")
    check_eq(reads[1].handle, nil, "no widget")
    check(not ui_waiting("ui/none.sui"), "given up")
    -- A later request asks again.
    reads = {}
    smanager.down_lib("ui/none.sui:screen", "on_read")
    check(ui_waiting("ui/none.sui"), "asked again")
    check(wait_for(function() return #reads == 1 end, 15000), "told again")
end)
