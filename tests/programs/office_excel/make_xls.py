#!/usr/bin/python3
# Makes xls.files/古い表.xls, the old binary workbook that xls.mrk reads,
# with Debian's python3-xlwt (only needed to make the file again):
#   /usr/bin/python3 make_xls.py
# and the damaged copies beside it: a text file under the name and the
# workbook cut short.
import datetime
import os
import xlwt

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xls.files")
os.makedirs(here, exist_ok=True)
book = xlwt.Workbook(encoding="utf-8")
date = xlwt.easyxf(num_format_str="yyyy/mm/dd")
stamp = xlwt.easyxf(num_format_str="yyyy/mm/dd hh:mm:ss")
framed = xlwt.easyxf("borders: left thin")

sales = book.add_sheet("売上")
for col, text in enumerate(["品名", "数量", "単価", "日付"]):
    sales.write(0, col, text)
sales.write(1, 0, "りんご")
sales.write(1, 1, 3)
sales.write(1, 2, 120.5)
sales.write(1, 3, datetime.date(2024, 5, 6), date)
sales.write(2, 0, "表示ソフト")
sales.write(2, 1, None, framed)  # a blank cell with a format only
sales.write(2, 2, -0.25)
sales.write(2, 3, datetime.datetime(2024, 3, 5, 14, 7, 9), stamp)
sales.write(4, 0, 'a "b", c')
sales.write(4, 1, 1234567890123)

notes = book.add_sheet("メモ")
notes.write(0, 0, "二枚目")
notes.write(1, 2, "離れたセル")

book.add_sheet("空")
path = os.path.join(here, "古い表.xls")
book.save(path)

data = open(path, "rb").read()
open(os.path.join(here, "途中まで.xls"), "wb").write(data[: len(data) // 2])
open(os.path.join(here, "文字.xls"), "wb").write("表ではありません\r\n".encode("cp932"))
