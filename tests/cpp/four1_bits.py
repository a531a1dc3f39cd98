# The golden bits of test_fft.cpp's Four1.BitsOfTheUnfusedArithmetic:
# four1's algorithm replayed operation by operation in Python's doubles,
# where every multiply and every add is rounded on its own (Python never
# fuses them), on the test's inputs. Run: python3 tests/cpp/four1_bits.py
import math, struct
TWO_PI = 6.28318530717959
def four1(data, nn, sign):  # data one-based list, len 2nn+1
    n = 2*nn; j = 1
    for i in range(1, n, 2):
        if j > i:
            data[j], data[i] = data[i], data[j]
            data[j+1], data[i+1] = data[i+1], data[j+1]
        m = nn
        while m >= 2 and j > m:
            j -= m; m >>= 1
        j += m
    mmax = 2
    while n > mmax:
        istep = 2*mmax
        theta = float(sign) * (TWO_PI / float(mmax))
        h = math.sin(0.5*theta)
        wpr = -2.0*h*h
        wpi = math.sin(theta)
        wr, wi = 1.0, 0.0
        for m in range(1, mmax, 2):
            for i in range(m, n+1, istep):
                jj = i + mmax
                tr = wr*data[jj] - wi*data[jj+1]
                ti = wr*data[jj+1] + wi*data[jj]
                data[jj] = data[i] - tr
                data[jj+1] = data[i+1] - ti
                data[i] += tr
                data[i+1] += ti
            wr_old = wr
            wr = wr*wpr - wi*wpi + wr
            wi = wi*wpr + wr_old*wpi + wi
        mmax = istep
def fnv(values):
    h = 0xcbf29ce484222325
    for v in values:
        h ^= struct.unpack('<Q', struct.pack('<d', v))[0]
        h = (h * 0x100000001b3) & 0xffffffffffffffff
    return h
for nn in (16, 256, 4096, 65536):
    for sign in (-1, 1):
        d = [0.0]*(2*nn+1)
        for k in range(nn):
            d[2*k+1] = ((k*37+11) % 101)/32.0 - 1.5
            d[2*k+2] = ((k*53+7) % 97)/64.0 - 0.75
        four1(d, nn, sign)
        print(nn, sign, '0x%016xULL' % fnv(d[1:]))
