local S = "abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijxyzdefghij"
local N, L = 0, 0
for i = 1, 100000 do
  local T = S:sub(10, 29)
  local P = S:find("xyz", 1, true)
  local U = S:gsub("abc", "ABC")
  N = N + P
  L = L + #T
end
print(N)
print(L)
