-- sound over a recording audio backend: calls() answers the facade calls
-- made since the last calls(), joined by " | ".

test("files resolve to the write path first, then the read path", function()
    put_read("snd/both.mp3", "read")
    put_write("snd/both.mp3", "write")
    put_read("snd/shipped.mp3", "read")
    calls()
    check_eq(sound.play_effect("snd/both.mp3"), 77, "the facade's id")
    sound.play_effect("snd/shipped.mp3", true)
    sound.play_bg_music("snd/both.mp3")
    sound.play_bg_music("snd/shipped.mp3", true)
    sound.preload_bg_music("snd/both.mp3")
    sound.preload_effect("snd/shipped.mp3")
    sound.unload_effect("snd/shipped.mp3")
    local w, r = write_form("snd/both.mp3"), read_root .. "snd/shipped.mp3"
    check_eq(calls(), table.concat({ "playEffect " .. w .. " once", "playEffect " .. r .. " loop",
        "playBackgroundMusic " .. w .. " once", "playBackgroundMusic " .. r .. " loop",
        "preloadBackgroundMusic " .. w, "preloadEffect " .. r, "unloadEffect " .. r }, " | "))
end)

test("missing, packed-only and unsafe names give 0 and reach no facade call", function()
    put_read("snd/ok.mp3", "x")
    calls()
    -- The unsafe names lead to a real file outside the roots.
    local escapes = { "../sentinel/keep.txt", sentinel .. "keep.txt" }
    check_eq(file_bytes(read_root .. escapes[1]), "keep", "a file is there")
    local names = { "missing.mp3", "packed.mp3", escapes[1], escapes[2], "snd/ok.mp3\0x", nil }
    for i = 1, 6 do
        local name = names[i]
        local label = string.format("%q", tostring(name))
        check_eq(sound.play_effect(name), 0, label)
        check_eq(sound.play_effect(name, true), 0, label)
        sound.play_bg_music(name)
        sound.play_bg_music(name, false)
        sound.preload_bg_music(name)
        sound.preload_effect(name)
        sound.unload_effect(name)
        check_eq(calls(), "", label)
    end
    for _, name in ipairs(escapes) do
        for _, fn in ipairs({ "play_effect", "play_bg_music", "preload_bg_music", "preload_effect", "unload_effect" }) do
            check(logged(fn .. ': refused the name "' .. name .. '"'), fn .. " refuses " .. name)
        end
    end
    check(sentinel_unchanged(), "the sentinel folder is unchanged")
    check(logged("play_effect: sound missing.mp3 not found as a file"), "a missing file is reported")
    check(logged("play_bg_music: sound packed.mp3 not found as a file"), "a packed-only file is reported")
end)

test("volumes are clamped by the facade; the rest is forwarded", function()
    sound.set_bg_music_volume(2.5)
    check_eq(sound.get_bg_music_volume(), 1.0)
    sound.set_effect_volume(-1)
    check_eq(sound.get_effect_volume(), 0)
    sound.set_effect_volume(0.25)
    check_eq(sound.get_effect_volume(), 0.25)
    check_eq(sound.willplay_bg_music(), false)
    check_eq(sound.is_bg_music_playing(), false)
    calls()
    sound.stop_bg_music()
    sound.stop_bg_music(true)
    sound.pause_bg_music()
    sound.resume_bg_music()
    sound.rewind_bg_music()
    sound.pause_effect(3)
    sound.resume_effect(3.9)
    sound.stop_effect(0)
    sound.pause_all_effect()
    sound.resume_all_effect()
    sound.stop_all_effect()
    check_eq(calls(), "stopBackgroundMusic | stopBackgroundMusic | pauseBackgroundMusic | resumeBackgroundMusic | " ..
        "rewindBackgroundMusic | pauseEffect 3 | resumeEffect 3 | stopEffect 0 | pauseAllEffects | " ..
        "resumeAllEffects | stopAllEffects")
end)

test("argument errors and overload messages", function()
    local function overload(name, a, b)
        return "Wrong arguments for overloaded function '" .. name .. "'\n  Possible C/C++ prototypes are:\n" ..
            "    " .. a .. "\n    " .. b .. "\n"
    end
    local music = overload("play_bg_music", "play_bg_music(char const *,bool)", "play_bg_music(char const *)")
    local stop = overload("stop_bg_music", "stop_bg_music(bool)", "stop_bg_music()")
    local effect = overload("play_effect", "play_effect(char const *,bool)", "play_effect(char const *)")
    check_error(function() sound.play_bg_music() end, music)
    check_error(function() sound.play_bg_music("a", 1) end, music)
    check_error(function() sound.stop_bg_music(1) end, stop)
    check_error(function() sound.stop_bg_music(true, true) end, stop)
    check_error(function() sound.play_effect({}) end, effect)
    check_error(function() sound.play_effect("a", "b") end, effect)
    check_error(function() sound.pause_effect(-1) end, "number must not be negative")
    check_error(function() sound.stop_effect(-0.5 - 1) end, "number must not be negative")
    check_error(function() sound.set_bg_music_volume("loud") end,
        "Error in set_bg_music_volume (arg 1), expected 'float' got 'string'")
    check_error(function() sound.pause_all_effect(1) end, "Error in pause_all_effect expected 0..0 args, got 1")
    check_eq(calls(), "", "failed calls reach nothing")
end)
