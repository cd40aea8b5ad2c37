#!/usr/bin/python3
"""Writes the recorded walks the location tests and the demo replay.

  make_demo_nmea.py TEST_TRACK DEMO_WALK

TEST_TRACK: 15 fixes 5 s apart by the river (GGA and RMC each), the second
without an altitude and the seventh missing (a gap of 10 s).
DEMO_WALK: 720 fixes 5 s apart (an hour) round the same loop.
"""
import math, sys, datetime

def cs(body):
    c = 0
    for ch in body.encode():
        c ^= ch
    return "%02X" % c

def dm(value, lat):
    a = abs(value)
    d = int(a)
    m = (a - d) * 60
    if lat:
        return "%02d%07.4f" % (d, m), ("N" if value >= 0 else "S")
    return "%03d%07.4f" % (d, m), ("E" if value >= 0 else "W")

def fix(t, lat, lon, alt, speed_kn, course):
    hms = t.strftime("%H%M%S") + ".00"
    dmy = t.strftime("%d%m%y")
    la, ns = dm(lat, True)
    lo, ew = dm(lon, False)
    rmc = "GPRMC,%s,A,%s,%s,%s,%s,%.2f,%.1f,%s,,,A" % (hms, la, ns, lo, ew, speed_kn, course, dmy)
    alt_text = "" if alt is None else "%.1f" % alt
    alt_unit = "" if alt is None else "M"
    gga = "GPGGA,%s,%s,%s,%s,%s,1,08,0.9,%s,%s,47.0,M,," % (hms, la, ns, lo, ew, alt_text, alt_unit)
    return "$%s*%s\r\n$%s*%s\r\n" % (gga, cs(gga), rmc, cs(rmc))

def track(out, start, count, step, gaps=(), no_alt=()):
    lat0, lon0 = 51.5079, -0.0877   # a loop by the river
    with open(out, "w", newline="") as f:
        for i in range(count):
            if i in gaps:
                continue
            a = 2 * math.pi * i / 240.0
            lat = lat0 + 0.0030 * math.sin(a)
            lon = lon0 + 0.0048 * math.cos(a)
            alt = None if i in no_alt else 12.0 + 2.0 * math.sin(a * 3)
            f.write(fix(start + datetime.timedelta(seconds=i * step), lat, lon, alt, 2.7, (math.degrees(a) + 90) % 360))

start = datetime.datetime(2026, 3, 1, 12, 0, 0)
track(sys.argv[1], start, 15, 5, gaps=(6,), no_alt=(1,))
track(sys.argv[2], start, 720, 5)
