local T = {}
for i = 1, 100000 do
  T[i] = {(i * 7919) % 100003, "x" .. i}
end
table.sort(T, function(a, b) return a[1] < b[1] end)
for k, row in ipairs(T) do
  if row[1] == 7919 then print(k - 1) break end
end
print(T[1][2])
