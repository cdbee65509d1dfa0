-- One frame and out: the start-up of a LOVE program that draws a text line
-- and a rectangle, for bench/first_frame_compare.sh. love.run replaces the
-- default loop: it draws once, presents, and its loop function returns the
-- exit status at once.
function love.run()
    love.graphics.clear(0.12, 0.14, 0.2, 1)
    love.graphics.setColor(0.9, 0.5, 0.2, 1)
    love.graphics.rectangle("fill", 40, 80, 320, 120)
    love.graphics.setColor(1, 1, 1, 1)
    love.graphics.print("first frame", 40, 40)
    love.graphics.present()
    return function() return 0 end
end

-- Unattended runs: errors go to stderr with exit status 1 instead of the
-- interactive error screen.
function love.errorhandler(msg)
    io.stderr:write("first frame: " .. tostring(msg) .. "\n")
    io.stderr:flush()
    return function() return 1 end
end
