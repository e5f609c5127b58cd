T = [((i * 7919) % 100003, "x%d" % i) for i in range(1, 100001)]
T.sort(key=lambda row: row[0])
for k, row in enumerate(T):
    if row[0] == 7919:
        print(k)
        break
print(T[0][1])
