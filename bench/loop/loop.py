S = 0
for i in range(1000000):
    S = S + 1
print(S)
