S = 0
for i = 1, 1000000 do
  S = S + 1
end
print(S)
