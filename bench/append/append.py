def main():
    S = ""
    for i in range(200000):
        S += "ab"
    print(len(S))


main()
