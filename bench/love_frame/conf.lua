-- Window of the one-frame start: the client's default view size (960x640),
-- vsync off. Modules the frame does not use stay off, as the client leaves
-- its sound device closed until a sound plays.
function love.conf(t)
    t.identity = nil
    t.console = false
    t.window.title = "first frame"
    t.window.width = 960
    t.window.height = 640
    t.window.vsync = 0
    t.window.resizable = false
    t.window.msaa = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.touch = false
    t.modules.video = false
end
