-- Reference frame time for the sprite scene (BM_SpriteScene in
-- bench/sprite_bench.cpp draws the same): N 64x64 sprites of one generated
-- straight-alpha texture in a 1136x640 window, placed and moved at fixed
-- speeds from the same seeded generator, wrapping at the edges, one
-- love.graphics.draw per sprite (LOVE batches consecutive draws itself).
-- 30 warm-up frames, then the median of SCENE_FRAMES (default 300) frames (events, moves, clear,
-- draws, present, timed with love.timer.getTime) is printed as "N median_ms".
-- N comes from the first argument or SPRITES (default 1000). Passing "batch"
-- as the second argument (or SPRITE_MODE=batch) draws the same sprites
-- through one SpriteBatch instead, and the line is labelled "batch".
local WIDTH, HEIGHT, SIZE = 1136, 640, 64
local WARMUP, FRAMES = 30, tonumber(os.getenv("SCENE_FRAMES") or "300")

local function parse_args(args)
    local n = tonumber(args[1] or os.getenv("SPRITES") or "1000")
    local mode = args[2] or os.getenv("SPRITE_MODE") or "draw"
    if not n or n < 1 or n ~= math.floor(n) then
        error("sprite count must be a positive integer")
    end
    if mode ~= "draw" and mode ~= "batch" then
        error("mode must be 'draw' or 'batch'")
    end
    return n, mode
end

-- Same byte pattern as the native benchmark's texture (byte i = i * 7).
local function make_texture()
    local data = love.image.newImageData(SIZE, SIZE)
    local i = 0
    for y = 0, SIZE - 1 do
        for x = 0, SIZE - 1 do
            local c = {}
            for k = 1, 4 do
                c[k] = ((i * 7) % 256) / 255
                i = i + 1
            end
            data:setPixel(x, y, c[1], c[2], c[3], c[4])
        end
    end
    return love.graphics.newImage(data)
end

-- Small fixed-seed LCG so every run places the sprites identically, and as
-- the native benchmark does. Lua numbers are doubles: seed * 1103515245 would
-- pass 2^53 and lose its low bits, so the product is taken in two parts
-- (1103515245 = 16838 * 65536 + 20077), each exact, modulo 2^31.
local seed = 42
local function rand01()
    local high = (seed * 16838) % 32768
    seed = (high * 65536 + seed * 20077 + 12345) % 2147483648
    return seed / 2147483648
end

function love.load(args)
    local n, mode = parse_args(args)
    local image = make_texture()
    local xs, ys, dxs, dys = {}, {}, {}, {}
    for i = 1, n do
        xs[i] = rand01() * (WIDTH - SIZE)
        ys[i] = rand01() * (HEIGHT - SIZE)
        dxs[i] = rand01() * 4 - 2
        dys[i] = rand01() * 4 - 2
    end
    local function move()
        for i = 1, n do
            local x, y = xs[i] + dxs[i], ys[i] + dys[i]
            if x < -SIZE then x = x + WIDTH + SIZE end
            if x > WIDTH then x = x - WIDTH - SIZE end
            if y < -SIZE then y = y + HEIGHT + SIZE end
            if y > HEIGHT then y = y - HEIGHT - SIZE end
            xs[i], ys[i] = x, y
        end
    end
    local batch
    if mode == "batch" then
        batch = love.graphics.newSpriteBatch(image, n, "stream")
    end

    local draw
    if batch then
        draw = function()
            batch:clear()
            for i = 1, n do batch:add(xs[i], ys[i]) end
            love.graphics.draw(batch)
        end
    else
        draw = function()
            local d = love.graphics.draw
            for i = 1, n do d(image, xs[i], ys[i]) end
        end
    end

    local times = {}
    for f = 1, WARMUP + FRAMES do
        local start = love.timer.getTime()
        love.event.pump()
        move()
        love.graphics.origin()
        love.graphics.clear(0, 0, 0, 1)
        draw()
        love.graphics.present()
        local stop = love.timer.getTime()
        if f > WARMUP then times[#times + 1] = (stop - start) * 1000 end
    end
    table.sort(times)
    local median = times[math.floor(#times / 2) + 1]
    if mode == "batch" then
        print(string.format("%d %.3f batch", n, median))
    else
        print(string.format("%d %.3f", n, median))
    end
    io.stdout:flush()
    love.event.quit(0)
end

-- The measurement runs entirely in love.load; nothing to draw afterwards.
function love.draw() end

-- Unattended runs: report errors on stderr and exit with status 1 instead of
-- showing the interactive error screen.
function love.errorhandler(msg)
    io.stderr:write("sprite reference: " .. tostring(msg) .. "\n")
    io.stderr:flush()
    return function() return 1 end
end
