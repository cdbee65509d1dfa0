-- gfile: roots, file operations, folders, listings and the file class;
-- every name that would leave its root is refused and the sentinel folder
-- outside the roots stays as it was.

local function sorted(t)
    table.sort(t)
    return table.concat(t, ",")
end

-- Runs every file operation on a name that must refuse it, and the extra
-- calls made by the caller ({label, answer, failure answer} each), and
-- checks each gave its failure answer. "a" is an existing file, "to" a
-- free name.
local function check_refused(name, f, extra)
    local calls = {
        { "fexist", gfile.fexist(name), false },
        { "fsize", gfile.fsize(name), 4294967295 },
        { "fcopy from", gfile.fcopy(name, "to"), false },
        { "fcopy to", gfile.fcopy("a", name), false },
        { "fmove from", gfile.fmove(name, "to"), false },
        { "fmove to", gfile.fmove("a", name), false },
        { "frename from", gfile.frename(name, "to"), false },
        { "frename to", gfile.frename("a", name), false },
        { "fremove", gfile.fremove(name), false },
        { "mkdir", gfile.mkdir(name), false },
        { "open to read", f:open(name, "rb"), false },
        { "open to write", f:open(name, "wb"), false },
        { "open to append", f:open(name, "ab"), false },
        { "open to update", f:open(name, "r+b"), false },
        { "list_file in the write path", select("#", gfile.list_file(name)), 0 },
    }
    for _, c in ipairs(extra) do calls[#calls + 1] = c end
    local label = string.format("%q", name)
    for _, c in ipairs(calls) do check_eq(c[2], c[3], c[1] .. " " .. label) end
    check_eq(f:is_open(), false, "nothing open " .. label)
    check_eq(exists(write_form("to")), false, "nothing made for " .. label)
end

test("files in the write and read paths: existence, size, copy, rename, move and remove", function()
    put_write("w.txt", "hello")
    put_read("shipped.txt", "from the bundle")
    check_eq(gfile.fexist("w.txt"), true)
    check_eq(gfile.fsize("w.txt"), 5)
    check_eq(gfile.fsize("shipped.txt"), 15, "read path")
    check_eq(gfile.fexist("missing"), false)
    check_eq(gfile.fsize("missing"), 4294967295, "a missing file")
    check_eq(gfile.fcopy("w.txt", "c.txt"), true, "copy")
    check_eq(gfile.fcopy("shipped.txt", "copied.txt"), true, "copy out of the read path")
    check_eq(file_bytes(write_form("copied.txt")), "from the bundle")
    check_eq(gfile.frename("c.txt", "r.txt"), true, "rename")
    check_eq(gfile.fexist("c.txt"), false, "renamed away")
    check_eq(gfile.fmove("r.txt", "m.txt"), true, "move")
    check_eq(file_bytes(write_form("m.txt")), "hello")
    check_eq(gfile.fremove("m.txt"), true, "remove")
    check_eq(gfile.fremove("m.txt"), false, "already removed")
    check_eq(gfile.fcopy("missing", "x.txt"), false, "copy of a missing file")
end)

test("paths under the roots; folders made in the write path", function()
    check_eq(gfile.get_res_path("a/b.png"), read_root .. "a/b.png")
    check_eq(gfile.get_temp_path("t.bin"), temp_root .. "t.bin")
    check_eq(gfile.get_write_path("cfg/a.cfg"), write_form("cfg/a.cfg"))
    check_eq(gfile.mkdir("folder"), true)
    check(exists(write_form("folder") .. "/."), "folder made")
    check_eq(gfile.mkfiledir("deep/file.txt"), true)
    check(exists(write_form("deep/file.txt"):match("^(.*)/") .. "/."), "folder of the file made")
end)

test("every name that leaves its root is refused and nothing outside changes", function()
    make_link(sentinel, write_root .. "out")
    put_write("a", "keep me")
    local f = gfile.create()
    local bad = { "../escape", sentinel .. "keep.txt", "a\0b", "x/../../sentinel/keep.txt", "..", "/" }
    for _, name in ipairs(bad) do
        check_refused(name, f, {
            { "get_res_path", gfile.get_res_path(name), "" },
            { "get_temp_path", gfile.get_temp_path(name), "" },
            { "get_write_path", gfile.get_write_path(name), "" },
            { "mkfiledir", gfile.mkfiledir(name .. "/f"), false },
            { "remove_folder", gfile.remove_folder(name), false },
            { "remove_folder recursive", gfile.remove_folder(name, true), false },
            { "list_file", select("#", gfile.list_file(name, false, true, false)), 0 },
        })
    end
    check_eq(file_bytes(write_form("a")), "keep me", "a name cut at its NUL byte touched nothing")
    check(logged('fexist: refused the name "../escape"'), "refusals are logged")
    check_eq(gfile.remove_folder("out"), false, "a link is no folder")
    check_eq(gfile.remove_folder("out/sub"), false, "a folder reached through a link")
    check(sentinel_unchanged(), "the sentinel folder is unchanged")
end)

test("a symbolic link at a name's stored file or prefix folder is refused by every function", function()
    local function prefix(name) return (write_form(name):match("^(.*)/")) end
    local function leaf(name) return (write_form(name):match("([^/]*)$")) end
    put_write("a", "keep me")
    -- Links at the stored file: to a file and to the folder outside.
    make_dir(prefix("victim"))
    check(make_link(sentinel .. "keep.txt", write_form("victim")), "link at a stored file")
    make_dir(prefix("victimdir"))
    check(make_link(sentinel, write_form("victimdir")), "link at a stored file, to a folder")
    -- Links at the prefix folder: one whose file exists outside, one whose does not.
    add_sentinel_file(leaf("dirvictim/a.txt"), "outside")
    check(make_link(sentinel, prefix("dirvictim/a.txt")), "link at a prefix folder")
    check(make_link(sentinel .. "sub", prefix("dirnew/b.txt")), "link at a prefix folder, no file behind")
    local f = gfile.create()
    for _, name in ipairs({ "victim", "victimdir", "dirvictim/a.txt", "dirnew/b.txt" }) do
        check_refused(name, f, {
            { "mkfiledir", gfile.mkfiledir(name), false },
            { "list_file of files", select("#", gfile.list_file(name, true)), 0 },
        })
    end
    check(logged("refused the file name victim: a symbolic link stands at its place"), "refusals are logged")
    check(sentinel_unchanged(), "the sentinel folder is byte-identical")
    check_eq(file_bytes(write_form("a")), "keep me", "the source of the refused copies and moves stays")
    check_eq(exists(sentinel .. "sub/" .. leaf("dirnew/b.txt")), false, "nothing made behind the link")
end)

test("roots move only inside the roots set at start-up", function()
    make_link(sentinel, write_root .. "out")
    local refused = { sentinel, "/", write_root .. "../sentinel/", write_root .. "out/", "", "relative/" }
    for _, path in ipairs(refused) do
        gfile.set_read_path(path)
        gfile.set_write_path(path)
        gfile.set_temp_path(path)
    end
    gfile.set_read_path(nil)
    -- The game's shipped data is no place to write to.
    gfile.set_write_path(read_root)
    gfile.set_temp_path(read_root)
    check(logged("set_temp_path: refused"), "refusals are logged")
    check_eq(gfile.get_res_path("x"), read_root .. "x", "read root kept")
    check_eq(gfile.get_temp_path("x"), temp_root .. "x", "temp root kept")
    check_eq(gfile.get_write_path("x"), write_form("x"), "write root kept")
    local f = gfile.create()
    check_eq(f:open("x", "wb"), true)
    f:close()
    check_eq(file_bytes(write_form("x")), "", "the write landed in the write root")

    make_dir(write_root .. "sub")
    gfile.set_write_path(write_root .. "sub")  -- no "/" at the end: one is added
    check_eq(gfile.get_write_path("x"):sub(1, #write_root + 4), write_root .. "sub/", "moved inside the write root")
    gfile.set_temp_path(write_root .. "sub/../tmp2/")
    check_eq(gfile.get_temp_path("x"), write_root .. "tmp2/x", "resolved form")
    gfile.set_read_path(write_root)
    check_eq(gfile.get_res_path("x"), write_root .. "x", "the read root may move to another start-up root")
    gfile.set_write_path(write_root)
    gfile.set_temp_path(temp_root)
    gfile.set_read_path(read_root)
    check_eq(gfile.get_write_path("x"), write_form("x"), "back at the start-up root")
    check(sentinel_unchanged(), "the sentinel folder is unchanged")
end)

test("remove_folder: under the write root, then the temp root; links inside go as links", function()
    make_dir(write_root .. "dir/inner")
    put_write("unrelated", "x")
    make_link(sentinel, write_root .. "dir/inner/link")
    make_link(sentinel .. "keep.txt", write_root .. "dir/file_link")
    check_eq(gfile.remove_folder("dir"), true, "one argument removes everything")
    check_eq(exists(write_root .. "dir"), false, "gone")
    check(sentinel_unchanged(), "what the links pointed at is untouched")

    make_dir(temp_root .. "t1")
    check_eq(gfile.remove_folder("t1/", true), true, "a folder of the temp root")
    check_eq(exists(temp_root .. "t1"), false)

    make_dir(write_root .. "full/x")
    check_eq(gfile.remove_folder("full", false), false, "not recursive: a folder with something in it stays")
    check_eq(gfile.remove_folder("full/x", false), true, "not recursive: an empty folder goes")
    for _, root_name in ipairs({ ".", "./", "", "full/.." }) do
        check_eq(gfile.remove_folder(root_name), false, string.format("%q", root_name))
    end
    local tmp_name = temp_root:sub(#write_root + 1)
    if tmp_name ~= temp_root then
        check_eq(gfile.remove_folder(tmp_name), false, "the temp root inside the write root")
        check(exists(temp_root), "the temp root stays")
    end
    check(exists(write_root .. "full"), "the roots and what they hold stay")
    check_eq(gfile.remove_folder("missing"), false)
end)

test("remove_folder overloads and argument errors", function()
    local overload = "Wrong arguments for overloaded function 'remove_folder'\n" ..
        "  Possible C/C++ prototypes are:\n" ..
        "    remove_folder(char const *,bool)\n" ..
        "    remove_folder(char const *)\n"
    check_error(function() gfile.remove_folder() end, overload, "none")
    check_error(function() gfile.remove_folder("x", 1) end, overload, "number for the flag")
    check_error(function() gfile.remove_folder({}) end, overload, "table")
    check_error(function() gfile.remove_folder("x", true, 1) end, overload, "three")
    check_error(function() gfile.fexist() end, "Error in fexist expected 1..1 args, got 0")
    check_error(function() gfile.fcopy("a", {}) end, "Error in fcopy (arg 2), expected 'char const *' got 'table'")
    local f = gfile.create()
    check_error(function() f:write_int("x") end, "Error in clib::file::write_int (arg 2), expected 'int' got 'string'")
    check_error(function() f:write_uchar(-1) end, "number must not be negative")
    check_error(function() f:write_ulong(-1) end, "number must not be negative")
    check_error(function() f:write_buff(f) end,
        "Error in file_write_buff (arg 2), expected 'clib::sbuff *' got 'clib::file *'")
    check_error(function() f:open("x") end, "Error in clib::file::open expected 3..3 args, got 2")
end)

test("file objects: typed writes and reads round trip, then read_buff through sbuff", function()
    local f = gfile.create()
    check_eq(swig_type(f), "clib::file *")
    check_eq(f:is_open(), false, "a new object has nothing open")
    check_eq(f:write_int(1), false, "nothing to write to")
    check_eq(f:open("data/typed.bin", "wb"), true)
    local writes = {
        { "write_bool", true }, { "write_char", "Z" }, { "write_uchar", 300 }, { "write_short", -2 },
        { "write_ushort", 70000 }, { "write_int", -70000 }, { "write_uint", 4294967295 },
        { "write_float", 0.5 }, { "write_double", -1.25 }, { "write_long", -2 ^ 40 },
        { "write_ulong", 2 ^ 40 }, { "write_string", "text" }, { "write_char", nil },
    }
    for _, w in ipairs(writes) do check_eq(f[w[1]](f, w[2]), true, w[1]) end
    local b = gbuff.create()
    b:swrite_int(77)
    b:swrite_string("tail")
    check_eq(f:write_buff(b), true, "write_buff")
    check_eq(f:write_buff(nil), false, "write_buff without a buffer")
    check_eq(f:flush(), true)
    check_eq(f:close(), true)
    check_eq(#file_bytes(gfile.get_write_path("data/typed.bin")), 1 + 1 + 1 + 2 + 2 + 4 + 4 + 4 + 8 + 8 + 8 + 5 + 1 + 4 + 6,
        "bytes in the write path")

    check_eq(f:open("data/typed.bin", "rb"), true)
    local reads = {
        { "read_bool", true }, { "read_char", "Z" }, { "read_uchar", 44 }, { "read_short", -2 },
        { "read_ushort", 4464 }, { "read_int", -70000 }, { "read_uint", 4294967295 },
        { "read_float", 0.5 }, { "read_double", -1.25 }, { "read_long", -2 ^ 40 },
        { "read_ulong", 2 ^ 40 }, { "read_string", "text" }, { "read_char", "" },
    }
    for _, r in ipairs(reads) do check_eq(f[r[1]](f), r[2], r[1]) end
    local rest = gfile.read_buff(f)
    check_eq(swig_type(rest), "clib::sbuff *", "read_buff gives a gbuff buffer")
    check_eq(rest:sread_int(), 77)
    check_eq(rest:sread_string(), "tail")
    check_eq(select("#", gfile.read_buff(f)), 0, "nothing left to read")
    check_eq(f:read_int(), 0, "past the end")

    f:open("data/typed.bin", "rb")
    local head = gfile.read_buff(f, 3)
    check_eq(head:sread_bool(), true)
    check_eq(head:sread_char(), "Z")
    check_eq(head:sread_uchar(), 44)
    check_eq(head:sread_uchar(), 0, "three bytes only")
    check_eq(f:read_short(), -2, "the file goes on after them")
    local remaining = gfile.read_buff(f, "x")
    check_eq(swig_type(remaining), "clib::sbuff *", "a count that is no number reads the rest")
    check_eq(select("#", gfile.read_buff(f, 0)), 0, "nothing left for a count below 1")
    f:close()
    check_eq(select("#", gfile.read_buff(f)), 0, "closed")
    check_eq(select("#", gfile.read_buff()), 0, "no arguments")
    check_eq(select("#", gfile.read_buff(b)), 0, "not a file")
end)

test("file objects read a shipped file; a file only in the read path is never written", function()
    put_read("data/shipped.bin", "\1\0\0\0")
    local f = gfile.create()
    check_eq(f:open("data/shipped.bin", "rb"), true)
    check_eq(f:read_int(), 1)
    check_eq(f:open("data/missing.bin", "rb"), false, "found nowhere")
    check_eq(f:open("data/shipped.bin", "ab"), true, "appending opens the write path's file")
    f:write_int(2)
    f:close()
    check_eq(file_bytes(read_root .. "data/shipped.bin"), "\1\0\0\0", "the shipped file is unchanged")
end)

test("list_file: files or folders, descending or not, write or read path", function()
    put_read("lst/a.txt", "a")
    put_read("lst/b.txt", "b")
    make_dir(read_root .. "lst/sub1/deep")
    make_dir(read_root .. "lst/sub2")
    gfile.mkdir("lst")
    local in_write = write_form("lst")
    make_dir(in_write .. "/w1")
    put_write("ignored", "x")
    local cases = {
        -- arguments, expected entries
        { { "lst", true, false, false }, "a.txt,b.txt" },
        { { "lst", false, false, false }, "sub1,sub2" },
        { { "lst", false, true, false }, "sub1,sub1/deep,sub2" },
        { { "lst/", true, false, false }, "a.txt,b.txt" },
        { { "lst" }, "w1" },
        { { "lst", "yes", 1, "no" }, "w1" },
        { { "lst", false, false, true }, "w1" },
        { { "missing", true, false, false }, "" },
    }
    for _, c in ipairs(cases) do
        local got = gfile.list_file(unpack(c[1], 1, 4))
        check_eq(type(got), "table", tostring(c[1][1]))
        check_eq(sorted(got), c[2], "list_file(" .. tostring(c[1][1]) .. ", " .. tostring(c[1][2]) .. ", " ..
            tostring(c[1][3]) .. ", " .. tostring(c[1][4]) .. ")")
    end
    check_eq(select("#", gfile.list_file()), 0, "no folder")
    check_eq(select("#", gfile.list_file({})), 0, "a table")
    check_eq(select("#", gfile.list_file(nil, true)), 0, "nil")
end)

test("file handles give their reference back when collected", function()
    for _ = 1, 20 do
        local f = gfile.create()
        f:open("data/gc.bin", "wb")
        f:write_int(1)
    end
    full_gc()
    check_eq(gfile.fsize("data/gc.bin"), 4, "collected objects closed their files")
end)
