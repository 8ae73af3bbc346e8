#!/usr/bin/env python3
"""Makes the benches' tree of folders under TOP: 10 years of 10 months of 10 events, 1,000
folders of 100 empty pictures each (111 folders above them).

Usage: bench/make-photo-tree.py TOP"""
import os
import sys

top = sys.argv[1]
for year in range(2015, 2025):
    for month in range(1, 11):
        for event in range(1, 11):
            folder = os.path.join(top, str(year), "%02d" % month, "event %d" % event)
            os.makedirs(folder)
            for i in range(1, 101):
                open(os.path.join(folder, "IMG_%04d.JPG" % i), "wb").close()
