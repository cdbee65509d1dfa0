-- Window for the reference sprite scene: same size as the headless benchmark
-- surface, vsync off so frame time is the rendering cost alone.
function love.conf(t)
    t.identity = nil
    t.console = false
    t.window.title = "sprite reference"
    t.window.width = 1136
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
