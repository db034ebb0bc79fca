#pragma once

/*  The bare tape step written plainly, as the model reads on paper (docs/tape-model.md): one
    channel at a time, a table of curve values interpolated between its entries, branches for each
    case of a move, libm's exp, compiled at -O2. Two users hold the engine's tape step against it:
    the tests, as the judge of every shortcut the fast step takes (within about 1e-13), and
    tape_bench, as the yardstick of its cost. It is never used for sound.
*/

namespace tape
{

/** One channel's plain tape: its state and the machine's constants. */
struct PlainTape
{
    double mi = 0.0, m = 0.0, h0 = 0.0, last = 0.0, mUp = 0.0, mDown = 0.0;
    double bias = 0.0, invK = 1.0, c = 0.0, alpha = 0.0, tail = 0.0;
};

/** How a move of the field went, in the model's terms. */
enum class PlainMove
{
    still,         // the field did not move
    behind,        // the curve at the end lies behind Mirr: Mirr stays
    heldNear,      // Mirr held until the curve crosses it, u below 1e-5 (first order)
    heldFar,       // the same, closed form with e^-u
    followingNear, // Mirr follows the curve all the way, u below 1e-5
    followingFar   // the same, closed form with e^-u
};

/** What one sample's two moves were: down (half a sample before), then up; and whether either
    read the curve's closed-form tail beyond the table. */
struct PlainSeen
{
    PlainMove down = PlainMove::still, up = PlainMove::still;
    bool tail = false;
};

/** The name of a move's case, for messages. */
const char* nameOf (PlainMove move) noexcept;

/** The curve of machine mi at x = i / 256 for i = 0..4097 (built once, outside any timing). */
const double* plainTable (int mi);

/** A cleared plain tape for machine mi at bias amplitude bias. */
PlainTape plainTape (int mi, double bias) noexcept;

/** One sample on to the tape; returns the previous sample's magnetisation. */
double plainStep (PlainTape& t, double x, const double* table);
/** The same step, telling what its moves were. */
double plainStep (PlainTape& t, double x, const double* table, PlainSeen& seen);

} // namespace tape
