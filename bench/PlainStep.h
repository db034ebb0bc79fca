#pragma once

/*  The bare tape step written plainly, as a naive rendition would have it: one channel at a time,
    a table of curve values, branches, libm's exp, compiled at -O2. The yardstick tape_bench holds
    the whole engine against; it is never used for sound.
*/

namespace bench
{

struct PlainTape
{
    double mi = 0.0, m = 0.0, h0 = 0.0, last = 0.0, mUp = 0.0, mDown = 0.0;
    double bias = 0.0, invK = 1.0, c = 0.0, alpha = 0.0, tail = 0.0;
};

/** The curve of machine mi at x = i / 256 for i = 0..4097 (built once, outside any timing). */
const double* plainTable (int mi);

/** One sample on to the tape; returns the previous sample's magnetisation. */
double plainStep (PlainTape& t, double x, const double* table);

} // namespace bench
