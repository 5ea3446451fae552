-- Find corner: sets X and Y zero at the lower left corner (the X- and Y- edges) of the workpiece.
--
-- Start with the tool over the workpiece, inside the corner, no more than SEARCH_MM from each
-- edge, with Z zero already on the work surface (Probe Z) and the probe connected. For each edge
-- the tool rises to the safe height, moves out past the edge, goes down to the probing height and
-- moves back towards the workpiece until it touches. The edge is the contact point plus the
-- tool's radius plus the tool offset of that axis. At the end the tool waits at the safe height
-- over the corner, which is now X 0, Y 0.
--
-- The window puts the probe settings in front of this text (all in mm): the locals
-- PROBE_TOOL_OFFSET_X_MM, PROBE_TOOL_OFFSET_Y_MM, PROBE_TOOL_OFFSET_Z_MM, FIND_CORNER_SAFE_Z_MM,
-- FIND_CORNER_PROBE_Z_MM and the global FIND_CORNER_DIAMETER_MM.

local SEARCH_MM = 20     -- largest distance of the start from each edge
local PROBE_FEED = 100   -- mm/min
local BACK_OFF_MM = 2

local radius = FIND_CORNER_DIAMETER_MM / 2
local x0, y0 = GetPos()

-- Probes one edge: axis 1 (X) or 2 (Y), moving in the positive direction from outside.
local function probeEdge(axis, offset)
  local out = SEARCH_MM + FIND_CORNER_DIAMETER_MM + BACK_OFF_MM
  MoveTo({z = FIND_CORNER_SAFE_Z_MM, rapid = true})
  if axis == 1 then
    MoveTo({x = x0 - out, y = y0, rapid = true})
  else
    MoveTo({x = x0, y = y0 - out, rapid = true})
  end
  MoveTo({z = FIND_CORNER_PROBE_Z_MM, feed = 300})
  while true do
    local r = ProbeMove({axis = axis, dir = 1, feed = PROBE_FEED, maxtravel = out + BACK_OFF_MM})
    if r.hit then
      local contact = axis == 1 and r.x or r.y
      if axis == 1 then
        MoveTo({x = r.x - BACK_OFF_MM})
      else
        MoveTo({y = r.y - BACK_OFF_MM})
      end
      MoveTo({z = FIND_CORNER_SAFE_Z_MM, rapid = true})
      return contact + radius + offset
    end
    local name = axis == 1 and "X" or "Y"
    if not RetryCancel("Find corner: sin contacto en " .. name .. " (codigo " .. r.result .. ").") then
      MoveTo({z = FIND_CORNER_SAFE_Z_MM, rapid = true})
      error("Find corner cancelado", 0)
    end
  end
end

local edgeX = probeEdge(1, PROBE_TOOL_OFFSET_X_MM)
local edgeY = probeEdge(2, PROBE_TOOL_OFFSET_Y_MM)

local x, y = GetPos()
SetAxisZero(1, x - edgeX)
SetAxisZero(2, y - edgeY)
MoveTo({x = 0, y = 0, rapid = true})
Message("Find corner: esquina en X " .. Len(edgeX, 2) .. ", Y " .. Len(edgeY, 2) ..
        " (diametro " .. Len(FIND_CORNER_DIAMETER_MM, 2) .. ")")
