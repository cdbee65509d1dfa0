-- Every function and method of the text and media modules called with
-- nils, booleans, numbers and handles of unrelated classes: each returns or
-- raises an error, none brings the process down (run under ASan/UBSan).
local foreign = smanager.smanager_get_instance()
local odd = { nil, true, false, -1, 1e300, 0 / 0, "", foreign, {} }
local skip = { __gc = true }

local function try(f, ...)
    local ok, err = pcall(f, ...)
    check(ok or type(err) == "string", "an error is a message")
end

local function each_arity(f, prefix)
    for n = 0, 3 do
        for _, v in pairs(odd) do
            local args = {}
            for i = 1, n do args[i] = v end
            if prefix ~= nil then try(f, prefix, unpack(args, 1, n)) else try(f, unpack(args, 1, n)) end
        end
        if n > 0 then
            local args = {}
            for i = 1, n do args[i] = nil end
            try(f, unpack(args, 1, n))
        end
    end
end

test("module functions and natives", function()
    for _, module in ipairs({ "slabel", "sfont_util", "simage", "sanimation", "sani_mgr", "stextbox", "srichbox" }) do
        for name, f in pairs(_G[module]) do
            if type(f) == "function" and not name:match("^create_") then each_arity(f) end
        end
    end
    sani_mgr.del_unused_res()
end)

test("methods with odd objects and odd arguments", function()
    local objects = {
        slabel.create_slabel(), simage.create_simage(), sanimation.create_sanimation(), stextbox.create_stextbox(),
        srichbox.create_srichbox(),
    }
    for _, obj in ipairs(objects) do
        local methods = getmetatable(obj)[".fn"]
        for name, f in pairs(methods) do
            if not skip[name] and name ~= "focus" then
                each_arity(f, obj)
                for _, self in pairs(odd) do try(f, self) end
                try(f, nil)
            end
        end
    end
end)
