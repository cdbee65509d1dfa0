-- Run as logic/e.sdt by the real client: every kind of function the program
-- calls raises an error three calls deep. Prints "CALLED <kind>" when a kind
-- is called for the first time, and quits once all five have been.
-- config/init.config sets server_host, server_port and closed_port.
local function fail3(kind) error(kind .. " failed") end
local function fail2(kind) fail3(kind) end
local function fail1(kind) fail2(kind) end

local called, count = {}, 0
local function arrive(kind)
    if not called[kind] then
        called[kind] = true
        count = count + 1
        print("CALLED " .. kind)
    end
    if count == 5 then sapp.quit() end
    fail1(kind)
end

kinds = {}
function kinds.on_timer(id) arrive("timer") end
function kinds.on_button_end(ev) arrive("button") end
function kinds.on_update_state(state) arrive("update") end
function kinds_per_frame(dt) arrive("frame") end
demo = {}
function demo.welcome(...) arrive("message") end

-- A timer that fires once.
gtime.create("kinds.on_timer", 10, 1)

-- A button over the view's top left corner, tapped by the test.
local button = sbutton.create_sbutton()
button:set_position(0, 0)
button:set_width_height(64, 64)
button:set_touch_event(true)
button:set_script_end("kinds.on_button_end")
smanager.smanager_get_instance():show_sui(button)

-- The demo game server answers hello with welcome (module demo).
gnet.load_des("net/demo.des", true)
function kinds.on_connect(id, s) gnet.send(s, 1000, "tester", 1) end
gnet.set_net_event("kinds.on_connect", "", "", "")
gnet.async_connect(server_host, server_port)

-- An update server that refuses the connection: its state function hears it.
gupdate.create("127.0.0.1", closed_port, "kinds.on_update_state")

-- Every frame.
gscript.set_engine_name_script("tessavine_script")
gscript.add_script(0, "kinds_per_frame")
