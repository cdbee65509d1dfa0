-- sfont_util: counts, measures and cuts of UTF-8 text with the pinned font,
-- and the code-page natives checked against Debian's iconv command.
local ni_hao = "\228\189\160\229\165\189"      -- two CJK characters, UTF-8
local ni_hao_gbk = "\196\227\186\195"          -- the same in GBK
local FONT = "Arial"

test("utf8_to_gbk and gbk_to_utf8 against the iconv command", function()
    local cases = {
        -- name, native, argument, expected result
        { "empty", "utf8_to_gbk", "", "" },
        { "ascii", "utf8_to_gbk", "abc 123", "abc 123" },
        { "cjk", "utf8_to_gbk", ni_hao, ni_hao_gbk },
        { "cjk back", "gbk_to_utf8", ni_hao_gbk, ni_hao },
        { "a number as its text", "utf8_to_gbk", 12, "12" },
        { "a number back", "gbk_to_utf8", 12, "12" },
        { "invalid gbk", "gbk_to_utf8", "a\255\255b", "" },
        { "a lone continuation byte", "utf8_to_gbk", "ab\128", "" },
        { "cut-short utf8", "utf8_to_gbk", "a\228\189", "" },
        { "a NUL inside stays", "utf8_to_gbk", "a\0" .. ni_hao, "a\0" .. ni_hao_gbk },
    }
    for _, c in ipairs(cases) do
        local name, fn, arg, expected = c[1], c[2], c[3], c[4]
        local got = sfont_util[fn](arg)
        check_eq(got, expected, name)
        local from, to = "UTF-8", "GBK"
        if fn == "gbk_to_utf8" then from, to = "GBK", "UTF-8" end
        -- The command agrees wherever it accepts the text; where it refuses
        -- it, the native answers "" (never part of the text).
        local reference = iconv_cmd(from, to, tostring(arg))
        if reference then
            check_eq(got, reference, name .. " (iconv)")
        else
            check_eq(got, "", name .. " (refused by iconv)")
        end
    end
end)

test("the natives' argument errors", function()
    for _, fn in ipairs({ "utf8_to_gbk", "gbk_to_utf8" }) do
        local f = sfont_util[fn]
        check_error(function() f() end, "Error in sfont_util::" .. fn .. " expected 1 args, got 0 ", fn)
        check_error(function() f("a", "b") end, "Error in sfont_util::" .. fn .. " expected 1 args, got 2 ", fn)
        for _, bad in ipairs({ { {}, "table" }, { nil, "nil" }, { true, "boolean" }, { f, "function" } }) do
            check_error(function() f(bad[1]) end,
                "Error in sfont_util:" .. fn .. " (arg 1) expected string, got " .. bad[2], fn .. " " .. bad[2])
        end
    end
end)

test("character counts", function()
    local text = "a\226\130\172"  -- "a" and one three-byte character
    check_eq(sfont_util.get_font_item_len(text), 2, "characters")
    check_eq(sfont_util.get_character_len(text), 3, "display length")
    check_eq(sfont_util.get_font_item_len(nil), 0, "nil characters")
    check_eq(sfont_util.get_character_len(nil), 0, "nil display length")
    check_eq(sfont_util.get_character_len(ni_hao .. "ab"), 6, "cjk counts 2")
    check_error(function() sfont_util.get_font_item_len({}) end,
        "Error in get_font_item_len (arg 1), expected 'char const *' got 'table'")
end)

test("measure_width adds whole advances", function()
    local m = sfont_util.measure_width
    local ab, cd = m("ab", FONT, 20, 0), m("cd", FONT, 20, 0)
    check(ab > 0 and cd > 0, "widths")
    check_eq(ab + cd, m("abcd", FONT, 20, 0), "ab + cd")
    check_eq(m("abc", FONT, 20, 2), m("abc", FONT, 20, 0) + 6, "spacing is added whole per character")
    check_eq(m("", FONT, 20, 0), 0, "empty")
    check_eq(m(nil, FONT, 20, 0), 0, "nil")
    check(m("abcd", FONT, 40, 0) > m("abcd", FONT, 20, 0), "a larger size is wider")
    check(m(ni_hao, FONT, 20, 0) > 0, "cjk through the fallback font")
    check_eq(m("abcd", dejavu_file, 20, 0), m("abcd", FONT, 20, 0), "the font by file")
    -- Widths beyond int's range saturate.
    check_eq(m("ab", nil, 16, 2147483647), 2147483647, "the largest spacing")
    check_eq(m("ab", nil, 16, -2147483648), -2147483648, "the smallest spacing")
    -- Sizes beyond the largest atlas are measured at the largest size.
    local largest = m("ab", FONT, 100000, 0)
    check(largest > m("ab", FONT, 20, 0), "a large size is wider")
    check_eq(m("ab", FONT, 2147483647, 0), largest, "any larger size measures the same")
end)

test("measure_by and sub_text", function()
    local by, m = sfont_util.measure_by, sfont_util.measure_width
    check_eq(by("ab\ncd", FONT, 20, 0, 10000), "ab\n", "ends after the line feed")
    check_eq(by("ab\ncd", FONT, 20, 0, 0), "", "width 0")
    check_eq(by("abcd", FONT, 20, 0, m("abc", FONT, 20, 0)), "abc", "exactly three fit")
    check_eq(by("abcd", FONT, 20, 0, m("abc", FONT, 20, 0) - 1), "ab", "one pixel less")
    check_eq(by("abcd", nil, 20, 0, 10000), "abcd", "nil font")
    check_eq(by("abcd", "", 20, 0, 10000), "abcd", "empty font")
    check_eq(by(nil, FONT, 20, 0, 100), "", "nil text")
    check_eq(by(ni_hao .. "x", FONT, 20, 0, m(ni_hao, FONT, 20, 0)), ni_hao, "whole cjk characters")
    -- Each result is a copy: a later call leaves it alone.
    local first = by("abcd", FONT, 20, 0, 10000)
    by("z", FONT, 20, 0, 10000)
    check_eq(first, "abcd", "earlier result")

    local sub = sfont_util.sub_text
    local cases = { { "abc", 0, "" }, { "abc", 2, "ab" }, { "abc", 5, "abc" }, { "abc", -1, "" },
        { ni_hao .. "ab", 1, "\228\189\160" }, { ni_hao .. "ab", 3, ni_hao .. "a" }, { nil, 3, "" } }
    for _, c in ipairs(cases) do
        check_eq(sub(c[1], c[2]), c[3], tostring(c[1]) .. " by " .. c[2])
    end
end)
