-- The script modules as data, for the junk-argument test and the script
-- fuzz target. Everything is found by walking what the modules made in
-- this Lua state, never from a list of names:
--   catalogue.functions()       every module function, module variable
--                               setter, class constructor and the global
--                               helpers (swig_type, swig_equals)
--   catalogue.classes()         every class with its methods and member
--                               setters (from the class tables)
--   catalogue.make_pool()       one object of every class that hands out
--                               objects (the create_ functions, constructors,
--                               the UI root), for receivers and arguments
--   catalogue.baselines(...)    argument lists a function accepts, learnt
--                               from its own argument errors
--   catalogue.junk(...)         the values no function expects
--   catalogue.show_tree(...)    a new pool shown as a widget tree
-- Needs `swig_classes` (the class registry of the modules) from the host.
catalogue = {}
local widget_class, abstract_class

-- The text handed to text parameters: a numeric host name that is no
-- service name, so that a network call given it in any place fails at once
-- without asking a name server or reaching a remote host.
catalogue.text = "127.0.0.1"

-- A text of 70 kB.
catalogue.long_text = string.rep("x", 70 * 1024)

-- The values no function expects, each with a label for the reports.
-- foreign: a handle of a class no widget function takes; released: a
-- handle whose object has been given back; long: the long text (default
-- catalogue.long_text).
function catalogue.junk(foreign, released, long)
    long = long or catalogue.long_text
    return {
        { label = "nil", value = nil },
        { label = "true", value = true },
        { label = "false", value = false },
        { label = "NaN", value = 0 / 0 },
        { label = "+inf", value = 1 / 0 },
        { label = "-inf", value = -1 / 0 },
        { label = "1e300", value = 1e300 },
        { label = "-1e300", value = -1e300 },
        { label = "2^31", value = 2 ^ 31 },
        { label = "2^31-1", value = 2 ^ 31 - 1 },
        { label = "-2^31", value = -2 ^ 31 },
        { label = "-1", value = -1 },
        { label = "2^53", value = 2 ^ 53 },
        { label = "long text", value = long },
        { label = "text with NUL", value = "a\0b" },
        { label = "NUL alone", value = "\0" },
        { label = "foreign handle", value = foreign },
        { label = "released handle", value = released },
        { label = "table", value = {} },
        { label = "function", value = function() end },
    }
end

-- ---- what the modules made ------------------------------------------------

-- A SWIG namespace (module table or class-static table): its metatable has
-- the variable tables .get and .set.
local function is_namespace(t)
    local mt = type(t) == "table" and getmetatable(t)
    return mt and type(rawget(mt, ".get")) == "table" and type(rawget(mt, ".set")) == "table" or false
end

local function sorted_keys(t)
    local keys = {}
    for k in pairs(t) do
        if type(k) == "string" then keys[#keys + 1] = k end
    end
    table.sort(keys)
    return keys
end

-- The module tables, by name.
function catalogue.modules()
    local out = {}
    for _, name in ipairs(sorted_keys(_G)) do
        if is_namespace(rawget(_G, name)) then out[#out + 1] = name end
    end
    return out
end

local function add_namespace(out, module, prefix, ns, depth)
    for _, k in ipairs(sorted_keys(ns)) do
        local v = rawget(ns, k)
        if type(v) == "function" then
            out[#out + 1] = { name = prefix .. "." .. k, fn = v, module = module }
        elseif is_namespace(v) and depth < 2 then
            local mt = getmetatable(v)
            if rawget(mt, "__call") then
                -- A class-static table with a constructor: calling the table.
                out[#out + 1] = { name = prefix .. "." .. k .. "()", fn = function(...) return v(...) end,
                                  module = module }
            end
            add_namespace(out, module, prefix .. "." .. k, v, depth + 1)
        end
    end
    local mt = getmetatable(ns)
    for _, k in ipairs(sorted_keys(rawget(mt, ".set"))) do
        local set = rawget(mt, ".set")[k]
        if type(set) == "function" then
            out[#out + 1] = { name = prefix .. "." .. k .. " =", fn = set, module = module }
        end
    end
end

-- Every function of every module (module functions and natives, variable
-- setters, class-static functions and constructors), then the global
-- helpers the modules install.
function catalogue.functions()
    local out = {}
    for _, name in ipairs(catalogue.modules()) do add_namespace(out, name, name, rawget(_G, name), 0) end
    for _, name in ipairs({ "swig_type", "swig_equals" }) do
        if type(rawget(_G, name)) == "function" then
            out[#out + 1] = { name = name, fn = rawget(_G, name), module = "_G" }
        end
    end
    return out
end

-- Every class of the registry: its name, its class table, and its methods
-- and member setters, each called with the object first.
function catalogue.classes()
    local out = {}
    for _, name in ipairs(sorted_keys(swig_classes)) do
        local cls = swig_classes[name]
        if name:sub(1, 1) ~= "." and type(cls) == "table" then
            local entry = { name = name, table = cls, methods = {} }
            for _, part in ipairs({ ".fn", ".set" }) do
                local fns = rawget(cls, part)
                if type(fns) == "table" then
                    for _, k in ipairs(sorted_keys(fns)) do
                        if type(fns[k]) == "function" then
                            local label = part == ".set" and (name .. "." .. k .. " =") or (name .. ":" .. k)
                            entry.methods[#entry.methods + 1] = { name = label, fn = fns[k], key = k }
                        end
                    end
                end
            end
            out[#out + 1] = entry
        end
    end
    return out
end

-- Whether the object's class is cls or derives from it.
local function derives(class_table, cls, depth)
    if class_table == cls then return true end
    if depth > 32 or type(class_table) ~= "table" then return false end
    local bases = rawget(class_table, ".bases")
    if type(bases) ~= "table" then return false end
    for _, base in ipairs(bases) do
        if derives(base, cls, depth + 1) then return true end
    end
    return false
end

function catalogue.is_a(object, cls)
    return type(object) == "userdata" and derives(getmetatable(object), cls, 0)
end

-- ---- arguments a function accepts ---------------------------------------

-- The position and expected type of an argument error, or nil.
local function argument_error(err)
    if type(err) ~= "string" then return nil end
    local k, t = err:match("^Error in .- %(arg (%d+)%), expected '(.-)' got '")
    return tonumber(k), t
end

-- The argument counts of a count error, or nil.
local function count_error(err)
    if type(err) ~= "string" then return nil end
    local lo, hi = err:match("^Error in .- expected (%d+)%.%.(%d+) args, got %d+$")
    return tonumber(lo), tonumber(hi)
end

-- The parameter lists of an overload error, each a list of type names.
local function overload_prototypes(err)
    if type(err) ~= "string" or not err:find("^Wrong arguments for overloaded function") then return nil end
    local out = {}
    for params in err:gmatch("\n%s+[^\n]-%(([^\n]-)%)") do
        local types = {}
        for t in params:gmatch("[^,]+") do types[#types + 1] = t:match("^%s*(.-)%s*$") end
        out[#out + 1] = types
    end
    return out
end

-- The class table of a pointer or reference type name ("sui::sbase *",
-- "sui::ssize const &"), or nil. The registry names a class without its
-- namespace.
local function class_of_type(t)
    local name = t:gsub("%s*[%*&]$", ""):gsub("%s*const$", ""):gsub("^const%s+", ""):match("([%w_]+)$")
    local cls = name and swig_classes[name]
    return type(cls) == "table" and cls or nil
end
catalogue.class_of_type = class_of_type

local numeric = {
    ["int"] = true, ["unsigned int"] = true, ["short"] = true, ["unsigned short"] = true, ["long"] = true,
    ["unsigned long"] = true, ["long long"] = true, ["unsigned long long"] = true, ["signed char"] = true,
    ["unsigned char"] = true, ["float"] = true, ["double"] = true, ["number"] = true,
}

-- The attempt-th value to try for a parameter of type t (first choice 1),
-- and whether there was one.
local function representative(t, attempt, pool)
    local bare = t:gsub("^const%s+", ""):gsub("%s*const%s*&$", ""):gsub("%s*&$", "")
    if numeric[bare] then return 1, attempt == 1 end
    if bare == "bool" then return true, attempt == 1 end
    if bare == "char const *" or bare == "char *" or bare == "char" or bare == "std::string" then
        return catalogue.text, attempt == 1
    end
    if bare == "table" then return {}, attempt == 1 end
    if bare == "function" then return function() end, attempt == 1 end
    local cls = class_of_type(t)
    if not cls then return nil, false end
    local n = 0
    for _, object in ipairs(pool) do
        if catalogue.is_a(object, cls) then
            n = n + 1
            if n == attempt then return object, true end
        end
    end
    return nil, false
end

local function call(fn, args, n)
    return pcall(fn, unpack(args, 1, n))
end

-- Fills args[1..n] (and more when an argument error names a later one)
-- until the call gets past the argument checks or no further value fits;
-- answers the arguments and their count.
local function settle(fn, args, n, pool, fixed)
    local attempts = {}
    for _ = 1, 4 * (n + 4) do
        local ok, err = call(fn, args, n)
        local k, t = argument_error(err)
        if ok or not k or k <= fixed then break end
        if k > n then n = k end
        attempts[k] = (attempts[k] or 0) + 1
        local value, found = representative(t, attempts[k], pool)
        if not found then break end
        args[k] = value
    end
    return args, n
end

-- Argument lists the function accepts, learnt from its errors: one per
-- argument count it takes (at most 6 above the least) and one per
-- overload. With self, the object comes first and stays. Each list is
-- { args = {...}, n = count }. Every learning call is a real call.
function catalogue.baselines(fn, self, pool)
    local fixed = self ~= nil and 1 or 0
    local first = self ~= nil and { self } or {}
    local ok, err = call(fn, first, fixed)
    if ok then return { { args = first, n = fixed } } end
    local out = {}
    local prototypes = overload_prototypes(err)
    if prototypes then
        for _, types in ipairs(prototypes) do
            local args, n = {}, 0
            if self ~= nil then args[1], n = self, 1 end
            for _, t in ipairs(types) do
                n = n + 1
                args[n] = representative(t, 1, pool)
            end
            local a, m = settle(fn, args, n, pool, fixed)
            out[#out + 1] = { args = a, n = m }
        end
        return out
    end
    local lo, hi = count_error(err)
    if lo then
        for n = math.max(lo, fixed), math.min(hi, lo + 6) do
            local args = { self }
            local a, m = settle(fn, args, n, pool, fixed)
            out[#out + 1] = { args = a, n = m }
        end
        return out
    end
    local a, m = settle(fn, first, fixed, pool, fixed)
    out[#out + 1] = { args = a, n = m }
    return out
end

-- Whether the function checks no argument count: a hand-written native
-- that takes what it is given. Such a function gets baselines with each
-- kind of object first (catalogue.object_baselines), since it says nothing
-- of what it expects.
function catalogue.loose(fn)
    local ok, err = pcall(fn, 1, 2, 3, 4, 5, 6, 7, 8, 9)
    return ok or count_error(err) == nil and overload_prototypes(err) == nil
end

-- Baselines of one to three arguments, the first an object of each class
-- of the pool.
function catalogue.object_baselines(fn, pool)
    local out, seen = {}, {}
    for _, object in ipairs(pool) do
        local cls = getmetatable(object)
        if not seen[cls] then
            seen[cls] = true
            for n = 1, 3 do
                local args = { object }
                for i = 2, n do args[i] = catalogue.text end
                out[#out + 1] = { args = args, n = n }
            end
        end
    end
    return out
end

-- ---- objects --------------------------------------------------------------

-- One object of every class that hands objects out: the result of every
-- module function named create..., of every constructor, and the UI root.
-- Answers the objects in a list and the names that made them.
function catalogue.make_pool()
    local pool, made_by = {}, {}
    local function keep(value, name)
        if type(value) == "userdata" and swig_type(value) ~= "userdata (unknown type)" then
            pool[#pool + 1] = value
            made_by[#pool] = name
        end
    end
    for _, f in ipairs(catalogue.functions()) do
        local leaf = f.name:match("[^.]+$")
        if leaf:find("^create") or leaf:find("%(%)$") or leaf:find("_get_instance$") then
            local ok, value = pcall(f.fn)
            if ok then keep(value, f.name) end
        end
    end
    return pool, made_by
end

widget_class = catalogue.class_of_type("sui::sbase *")
abstract_class = catalogue.class_of_type("sui::sabstract *")

function catalogue.is_widget(object) return catalogue.is_a(object, widget_class) end
-- Objects that are no UI objects (files, buffers, value objects...).
function catalogue.is_foreign(object) return type(object) == "userdata" and not catalogue.is_a(object, abstract_class) end

-- The junk with a foreign handle (an object that is no UI object) and a
-- released handle (a widget whose handle has given its object back), from
-- a pool of their own, and the long text given (default the 70 kB one).
function catalogue.junk_with_handles(long)
    local foreign, released
    for _, object in ipairs(catalogue.make_pool()) do
        if not foreign and catalogue.is_foreign(object) then foreign = object end
        if not released and catalogue.is_widget(object) then
            released = object
            getmetatable(object).__gc(object)
        end
    end
    return catalogue.junk(foreign, released, long)
end

-- A new pool shown by the UI root as a widget tree over a view of width x
-- height: every widget placed and sized, one in two inside the pool's
-- container widget, and the demo screen ("ui/demo.sui", when the read root
-- has it) in the pool too. Answers the pool and the widgets shown as roots.
function catalogue.show_tree(width, height)
    local mgr = smanager.smanager_get_instance()
    local pool = catalogue.make_pool()
    local screen = smanager.load_lib("ui/demo.sui:screen")
    if screen then pool[#pool + 1] = screen end
    local container
    for _, object in ipairs(pool) do
        if swig_type(object) == "sui::scomponent *" then container = object end
    end
    local roots, count = {}, 0
    for _, object in ipairs(pool) do
        if catalogue.is_widget(object) and object ~= screen then
            count = count + 1
            object:set_position((count * 37) % width, (count * 23) % height)
            object:set_width_height(120, 40)
            if container and object ~= container and count % 2 == 0 then
                container:add(0, object)
            else
                roots[#roots + 1] = object
            end
        end
    end
    if screen then roots[#roots + 1] = screen end
    for _, w in ipairs(roots) do mgr:show_sui(w) end
    return pool, roots
end

function catalogue.hide_tree(roots)
    local mgr = smanager.smanager_get_instance()
    for _, w in ipairs(roots) do pcall(mgr.hide_sui, mgr, w) end
end
