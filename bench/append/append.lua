local parts = {}
for i = 1, 200000 do
  parts[#parts + 1] = "ab"
end
local S = table.concat(parts)
print(#S)
