-- Probe Z: sets Z zero on the work surface with a touch plate.
--
-- Place the touch plate on the work surface under the tool and connect the probe. The tool goes
-- down until it touches the plate, backs off and touches again slowly; Z is then set so that the
-- plate's top reads its thickness, PROBE_TOOL_OFFSET_Z_MM (Z 0 is the work surface), and the tool
-- rises clear of the plate.
--
-- The window puts the probe settings in front of this text as locals (all in mm):
-- PROBE_TOOL_OFFSET_X_MM, PROBE_TOOL_OFFSET_Y_MM, PROBE_TOOL_OFFSET_Z_MM,
-- FIND_CORNER_SAFE_Z_MM, FIND_CORNER_PROBE_Z_MM.

local SEARCH_MM = 50        -- how far down the first touch may go
local SEARCH_FEED = 100     -- mm/min
local TOUCH_FEED = 25       -- mm/min, the second, slow touch
local BACK_OFF_MM = 2
local CLEAR_MM = 5          -- height above the plate at the end

local function touch(feed, travel)
  while true do
    local r = ProbeMove({axis = 3, dir = -1, feed = feed, maxtravel = travel})
    if r.hit then
      return r
    end
    if not RetryCancel("Probe Z: no se detecto la placa (codigo " .. r.result .. ").") then
      error("Probe Z cancelado", 0)
    end
  end
end

touch(SEARCH_FEED, SEARCH_MM)
local _, _, z = GetPos()
MoveTo({z = z + BACK_OFF_MM, feed = 300})
touch(TOUCH_FEED, BACK_OFF_MM * 2)

SetAxisZero(3, PROBE_TOOL_OFFSET_Z_MM)
MoveTo({z = PROBE_TOOL_OFFSET_Z_MM + CLEAR_MM, feed = 300})
Message("Probe Z: Z = " .. Len(PROBE_TOOL_OFFSET_Z_MM, 2) .. " sobre la placa")
