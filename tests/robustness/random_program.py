"""Writes a random program of language fragments and stray bytes to
standard output; the seed on the command line makes it repeatable."""
import random, sys
seed = int(sys.argv[1]); random.seed(seed)
frags = ["「","」","『","』","(",")","、","。","\n","を","に","と","の","は","言う","表示","A","B","=","+","-","*","/","^","&","#","0","1","9","$","@@","{","}","\\","もし","ならば","違えば","回","繰り返す","反復","ループ","抜ける","続ける","戻る","飛ぶ","呼ぶ","*A","*B","ここから","ここまで","計算","?","\"","`","'","//","/*","*/","※","ＡＢ","表","ソ","ア","\x00","\x81","\xe0","みろそかする","待つ","終わり","条件分岐","の時","その他","A#1","A#(1)#2","文字数","置換","10回","Aを","呼ぶ","(","(((","))"," ","\t",",","ローカル変数","関数定義","引数得る","タイマー設定"]
out = bytearray()
for _ in range(random.randint(1, 60)):
    f = random.choice(frags)
    if random.random() < 0.05:
        out += bytes([random.randint(0,255) for _ in range(random.randint(1,4))])
    else:
        try:
            out += f.encode("cp932")
        except Exception:
            out += f.encode("latin-1")
sys.stdout.buffer.write(bytes(out))
