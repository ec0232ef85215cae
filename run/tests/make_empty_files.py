#!/usr/bin/env python3
"""Makes FOLDER afresh with COUNT empty files f0.db ... f<COUNT-1>.db.

Used by the Windows build's tests under Wine, where creating that many files
in one folder from the Windows side takes quadratic time.

usage: make_empty_files.py FOLDER COUNT
"""
import os
import shutil
import sys

folder, count = sys.argv[1], int(sys.argv[2])
shutil.rmtree(folder, ignore_errors=True)
os.makedirs(folder)
for i in range(count):
    open(os.path.join(folder, "f%d.db" % i), "wb").close()
print("%d empty files in %s" % (count, folder))
