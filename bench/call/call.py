def inc(x):
    return x + 1

S = 0
for i in range(100000):
    S = inc(S)
print(S)
