function inc(x)
  return x + 1
end
S = 0
for i = 1, 100000 do
  S = inc(S)
end
print(S)
