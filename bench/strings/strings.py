S = "abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijxyzdefghij"
N = 0
L = 0
for i in range(100000):
    T = S[9:29]
    P = S.find("xyz") + 1
    U = S.replace("abc", "ABC")
    N = N + P
    L = L + len(T)
print(N)
print(L)
