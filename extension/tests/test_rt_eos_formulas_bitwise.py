"""The isothermal pressure and bulk-modulus formulas, bit for bit.

Every formula is written out again below in plain Python, in the exact order of
operations the native core is meant to use. Python floats are IEEE doubles and
CPython never fuses a multiply and an add, and math.cbrt, math.exp, math.expm1,
math.log and math.pow call the same C math library as the extension, so both
sides must round identically: any difference, even of one unit in the last
place, means that an operation was regrouped, a power was formed another way or
a constant was derived differently. Small integer powers are formed by binary
powering (x^4 = (x*x)*(x*x), x^5 = x*x^4, x^7 = (x*x^2)*x^4, f^3 = f*(f*f)),
as the core does.

Where a formula leaves its domain or overflows, the reference says so and the
extension must fail the same way.
"""

import math
import struct

import pytest

from quandorix import errors
from quandorix._vantor import RtEos, holzapfel_derivative_analytical

INF = math.inf


# --- C semantics of the math library where Python raises instead ------------


def _exp(x):
    try:
        return math.exp(x)
    except OverflowError:
        return INF


def _expm1(x):
    try:
        return math.expm1(x)
    except OverflowError:
        return INF


def _log(x):
    if x == 0.0:
        return -INF
    if x < 0.0:
        return math.nan
    return math.log(x)


def _pow(x, y):
    try:
        return math.pow(x, y)
    except OverflowError:
        return INF
    except ValueError:
        # pow(+-0, y < 0) is +inf for the non-integer exponents used here;
        # a negative base with a non-integer exponent is NaN.
        return INF if x == 0.0 else math.nan


def _div(a, b):
    """a/b with IEEE division by zero, for the few divisors that can vanish."""
    if b != 0.0:
        return a / b
    if a != a or a == 0.0:
        return math.nan
    return math.copysign(INF, a) * math.copysign(1.0, b)


class _OutsideDomain(Exception):
    pass


def _positive_finite(x):
    return 0.0 < x < INF


# --- integer powers ------------------------------------------------------------


def _pow4(x):
    x2 = x * x
    return x2 * x2


def _pow5(x):
    return x * _pow4(x)


def _pow7(x):
    x2 = x * x
    return (x * x2) * (x2 * x2)


# --- Birch-Murnaghan family ----------------------------------------------------


def _eulerian(v0, v):
    r = math.cbrt(v0 / v)
    return r, (r * r - 1.0) * 0.5


def bm2_p(v0, k0, v):
    r, f = _eulerian(v0, v)
    return 3.0 * k0 * f * _pow5(r)


def bm2_k(v0, k0, v):
    r, f = _eulerian(v0, v)
    return (7.0 * f + 1.0) * k0 * _pow5(r)


def bm3_p(v0, k0, kp, v):
    r, f = _eulerian(v0, v)
    return 3.0 * k0 * f * _pow5(r) * (1.0 + 1.5 * (kp - 4.0) * f)


def bm3_k(v0, k0, kp, v):
    r, f = _eulerian(v0, v)
    return (k0 + (3.0 * k0 * kp - 5.0 * k0) * f + 13.5 * (k0 * kp - 4.0 * k0) * (f * f)) * _pow5(r)


def _bm4_h(k0, kp, kpp):
    return 0.375 * ((kp - 3.0) * (kp - 4.0) + kpp * k0 + 3.888888888888889)


def bm4_p(v0, k0, kp, kpp, v):
    r, f = _eulerian(v0, v)
    h = _bm4_h(k0, kp, kpp)
    return 3.0 * k0 * f * _pow5(r) * (1.0 + (4.0 - kp) * (-0.75) * 2.0 * f + 4.0 * h * (f * f))


def bm4_k(v0, k0, kp, kpp, v):
    r, f = _eulerian(v0, v)
    h = _bm4_h(k0, kp, kpp)
    g = 0.75 * (4.0 - kp)
    f2 = f * f
    return (5.0 * k0 * f * _pow5(r) * (1.0 - 2.0 * g * f + 4.0 * h * f2)
            + k0 * _pow7(r) * (1.0 - 4.0 * g * f + 12.0 * h * f2))


# --- natural-strain family -----------------------------------------------------


def _natural(v0, v):
    u = v0 / v
    return u, _log(v0 / v) / 3.0


def ns2_p(v0, k0, v):
    u, f = _natural(v0, v)
    return 3.0 * k0 * u * f


def ns2_k(v0, k0, v):
    u, f = _natural(v0, v)
    return k0 * u * (1.0 + 3.0 * f)


def ns3_p(v0, k0, kp, v):
    u, f = _natural(v0, v)
    a3 = 1.5 * (kp - 2.0)
    return 3.0 * k0 * u * (f + a3 * (f * f))


def ns3_k(v0, k0, kp, v):
    u, f = _natural(v0, v)
    a3 = 1.5 * (kp - 2.0)
    return k0 * u * (1.0 + (2.0 * a3 + 3.0) * f + 3.0 * a3 * (f * f))


def _ns4_coefficients(k0, kp, kpp):
    g = kp - 2.0
    return g, g * g + (k0 * kpp + 1.0 + g)


def ns4_p(v0, k0, kp, kpp, v):
    u, f = _natural(v0, v)
    g, q = _ns4_coefficients(k0, kp, kpp)
    f2 = f * f
    return 3.0 * k0 * u * (f + 1.5 * g * f2 + 1.5 * q * (f * f2))


def ns4_k(v0, k0, kp, kpp, v):
    u, f = _natural(v0, v)
    g, q = _ns4_coefficients(k0, kp, kpp)
    f2 = f * f
    return k0 * u * (1.0 + 3.0 * (1.0 + g) * f + 4.5 * (g + q) * f2 + 4.5 * q * (f * f2))


# --- Murnaghan -----------------------------------------------------------------


def murnaghan_p(v0, k0, kp, v):
    ln = _log(v0 / v)
    if kp == 0.0:
        return k0 * ln
    return (k0 * _expm1(kp * ln)) / kp


def murnaghan_k(v0, k0, kp, v):
    ln = _log(v0 / v)
    return _exp(ln * kp) * k0


# --- Morse family --------------------------------------------------------------


def morse3_p(v0, k0, kp, v):
    x = math.cbrt(v / v0)
    a = kp - 1.0
    e = _exp((1.0 - x) * a)
    return (e * e - e) * (3.0 * k0 / (x * x * a))


def morse3_k(v0, k0, kp, v):
    x = math.cbrt(v / v0)
    a = kp - 1.0
    e = _exp((1.0 - x) * a)
    return (k0 / a) * (2.0 * (e * e - e) / (x * x) + a * (2.0 * (e * e) - e) / x)


def _sun_morse(root_exponent, n, kp, v0, v):
    y = _pow(v / v0, root_exponent)
    a = (n * kp + 1.0) / 3.0
    return y, a, _exp((1.0 - y) * a)


def sun_morse3_p(v0, k0, kp, v):
    y, a, e = _sun_morse(0.3333333333333333, 3.0, kp, v0, v)
    return (e * e - e) * (3.0 * k0 / a)


def sun_morse3_k(v0, k0, kp, v):
    y, a, e = _sun_morse(0.3333333333333333, 3.0, kp, v0, v)
    return (2.0 * (e * e) - e) * (k0 * y)


def sun_morse4_p(v0, k0, kp, v):
    y, a, e = _sun_morse(0.25, 4.0, kp, v0, v)
    return (e * e - e) * (4.0 * k0 / a)


def sun_morse4_k(v0, k0, kp, v):
    y, a, e = _sun_morse(0.25, 4.0, kp, v0, v)
    return (2.0 * (e * e) - e) * (k0 * y)


# --- Vinet and Rydberg-Stacey --------------------------------------------------


def vinet_p(v0, k0, kp, v):
    x = math.cbrt(v / v0)
    eta = (kp - 1.0) * 1.5
    e = _exp((1.0 - x) * eta)
    return e * ((k0 * 3.0 * (1.0 - x)) / (x * x))


def vinet_k(v0, k0, kp, v):
    x = math.cbrt(v / v0)
    eta = (kp - 1.0) * 1.5
    e = _exp((1.0 - x) * eta)
    return e * (((x * eta + 1.0) * (1.0 - x) + 1.0) * (k0 / (x * x)))


def _rydberg_stacey(v0, kp, kinf, v):
    x = math.cbrt(v / v0)
    z = (1.5 * kp - 3.0 * kinf) + 0.5
    w = _pow(x, -3.0 * kinf)
    return x, z, w, _exp((1.0 - x) * z)


def rydberg_stacey_p(v0, k0, kp, kinf, v):
    x, z, w, e = _rydberg_stacey(v0, kp, kinf, v)
    return e * (w * (3.0 * k0) * (1.0 - x))


def rydberg_stacey_k(v0, k0, kp, kinf, v):
    x, z, w, e = _rydberg_stacey(v0, kp, kinf, v)
    return (z * x * (1.0 - x) + (3.0 * kinf * (1.0 - x) + x)) * (e * (w * k0))


# --- Holzapfel AP2 ---------------------------------------------------------------


def holzapfel_constants(v0, k0, kp, n, z):
    """c0 and c2, fixed by the Fermi-gas pressure at V0."""
    p_fg0 = 1003.6 * _pow(n * z / (10.0 * v0), 1.6666666666666667)
    ln = _log(3.0 * k0 / p_fg0)
    return -ln, 1.5 * (kp - 3.0) + ln


def _holzapfel_pk(v0, k0, c0, c2, v):
    x = math.cbrt(v / v0)
    e = _exp((1.0 - x) * c0)
    x4 = _pow4(x)
    x5 = _pow5(x)
    p = (1.0 + c2 * x - c2 * x * x) * ((_div(1.0, x5) - _div(1.0, x4)) * (e * (3.0 * k0)))
    g = x * c2 * (1.0 - x) + 1.0
    k = ((x * c0 * (1.0 - x) * g + (5.0 - 4.0 * x) * g - (x * c2 - 2.0 * c2 * x * x) * (1.0 - x))
         * (e * (_div(1.0, x5) * k0)))
    return p, k


def holzapfel_p(v0, k0, kp, n, z, v):
    c0, c2 = holzapfel_constants(v0, k0, kp, n, z)
    return _holzapfel_pk(v0, k0, c0, c2, v)[0]


def holzapfel_k(v0, k0, kp, n, z, v):
    c0, c2 = holzapfel_constants(v0, k0, kp, n, z)
    return _holzapfel_pk(v0, k0, c0, c2, v)[1]


class _NonFinite(Exception):
    pass


def _finite_or_fail(x):
    if not math.isfinite(x):
        raise _NonFinite
    return x


def holzapfel_numerical_dkdp(v0, k0, kp, n, z, v, eps):
    """Multiplicative central difference: both bulk moduli, then both pressures."""
    c0, c2 = holzapfel_constants(v0, k0, kp, n, z)
    v_plus = (eps + 1.0) * v
    k_plus = _finite_or_fail(_holzapfel_pk(v0, k0, c0, c2, v_plus)[1])
    v_minus = v * (1.0 - eps)
    k_minus = _finite_or_fail(_holzapfel_pk(v0, k0, c0, c2, v_minus)[1])
    p_plus = _finite_or_fail(_holzapfel_pk(v0, k0, c0, c2, v_plus)[0])
    p_minus = _finite_or_fail(_holzapfel_pk(v0, k0, c0, c2, v_minus)[0])
    return _div(k_plus - k_minus, p_plus - p_minus)


def holzapfel_analytical_dkdp(v0, v, kt, k0, c0, c2):
    """dK/dP of the AP2 form K(x) = -K0*E*A/x^3, differentiated in x."""
    x = math.cbrt(v / v0)
    x2 = x * x
    x3 = x * x2
    x4 = x2 * x2
    e = _exp((1.0 - x) * c0)
    g = c2 * x + 1.0 - x * (c2 * x)
    r = c2 - (2.0 * c2) * x
    t = 1.0 / x - 1.0
    w = 4.0 / x - 5.0 / x2
    a = w * g - t * g * c0 + t * r
    b = k0 * e
    a_prime = ((c0 / x2) * g + (w * r + (10.0 / x3 - 4.0 / x2) * g) - t * r * c0
               - r / x2 - (2.0 * c2) * t)
    dk_dx = c0 * b * a / x3 + (3.0 / x4) * k0 * e * a - b * a_prime / x3
    return _div(_div(dk_dx, _div(-kt, x)), 3.0)


# --- modified Tait -------------------------------------------------------------


def modified_tait_constants(k0, kp, kpp):
    l = k0 * kpp
    m = kp * kp + kp - l
    o = 1.0 + kp
    s = l + o
    assert m != 0.0 and o != 0.0 and s != 0.0
    return o / s, kp / k0 - kpp / o, s / m


def _tait_x(v0, a, v):
    x = (v / v0 + a - 1.0) / a
    if not _positive_finite(x):
        raise _OutsideDomain("is outside the modified Tait EOS domain")
    return x


def modified_tait_p(v0, k0, kp, kpp, v):
    a, b, c = modified_tait_constants(k0, kp, kpp)
    x = _tait_x(v0, a, v)
    return _expm1(-_log(x) / c) / b


def modified_tait_k(v0, k0, kp, kpp, v):
    a, b, c = modified_tait_constants(k0, kp, kpp)
    x = _tait_x(v0, a, v)
    return v / v0 * k0 * _exp(_log(x) * (-1.0 / c - 1.0))


# --- Baonza pseudospinodal form ------------------------------------------------

BAONZA_BETA = 1.0 - 0.85


def _baonza(v0, k0, kp, v):
    b = (k0 * 0.85) / kp
    d = _pow(b, 0.85)
    y = _pow(b, 0.15000000000000002) - _log(v / v0) * 0.15000000000000002 / (d / k0)
    if not _positive_finite(y):
        raise _OutsideDomain("is outside the Baonza EOS pseudospinodal domain")
    return b, d, y


def baonza_p(v0, k0, kp, v):
    b, d, y = _baonza(v0, k0, kp, v)
    return _pow(y, 6.666666666666666) - b


def baonza_k(v0, k0, kp, v):
    b, d, y = _baonza(v0, k0, kp, v)
    return _pow(y, 5.666666666666666) / (d / k0)


def test_stored_exponents_are_the_double_arithmetic_ones():
    assert BAONZA_BETA == 0.15000000000000002
    assert 1.0 / BAONZA_BETA == 6.666666666666666
    assert 0.85 / BAONZA_BETA == 5.666666666666666
    assert 35.0 / 9.0 == 3.888888888888889
    assert 5.0 / 3.0 == 1.6666666666666667


# --- the variants and their parameter sets --------------------------------------

# constructor: (parameter names in signature order, pressure, bulk modulus)
VARIANTS = {
    "bm2": (("v0", "k0"), bm2_p, bm2_k),
    "bm3": (("v0", "k0", "k0_prime"), bm3_p, bm3_k),
    "bm4": (("v0", "k0", "k0_prime", "k0_double_prime"), bm4_p, bm4_k),
    "natural_strain2": (("v0", "k0"), ns2_p, ns2_k),
    "natural_strain3": (("v0", "k0", "k0_prime"), ns3_p, ns3_k),
    "natural_strain4": (("v0", "k0", "k0_prime", "k0_double_prime"), ns4_p, ns4_k),
    "murnaghan": (("v0", "k0", "k0_prime"), murnaghan_p, murnaghan_k),
    "morse3": (("v0", "k0", "k0_prime"), morse3_p, morse3_k),
    "sun_morse3": (("v0", "k0", "k0_prime"), sun_morse3_p, sun_morse3_k),
    "sun_morse4": (("v0", "k0", "k0_prime"), sun_morse4_p, sun_morse4_k),
    "vinet": (("v0", "k0", "k0_prime"), vinet_p, vinet_k),
    "rydberg_stacey": (("v0", "k0", "k0_prime", "k_infinity_prime"), rydberg_stacey_p, rydberg_stacey_k),
    "holzapfel": (("v0", "k0", "k0_prime", "n", "z"), holzapfel_p, holzapfel_k),
    "modified_tait": (("v0", "k0", "k0_prime", "k0_double_prime"), modified_tait_p, modified_tait_k),
    "baonza": (("v0", "k0", "k0_prime"), baonza_p, baonza_k),
}

# A stiff metal-like solid and a soft one with a large volume.
STIFF = dict(v0=10.0, k0=160.0, k0_prime=4.5, k0_double_prime=-0.03, k_infinity_prime=2.75, n=2.0, z=13.0)
SOFT = dict(v0=74.68, k0=37.3, k0_prime=5.9, k0_double_prime=-0.21, k_infinity_prime=3.4, n=1.0, z=47.0)

# a = 1/3: the modified Tait domain ends at 2/3 of V0.
TAIT_SHORT_DOMAIN = dict(v0=10.0, k0=100.0, k0_prime=4.0, k0_double_prime=0.1)
# y reaches zero at ln(V/V0) = 0.85/(0.15*K0_prime), near 1.25*V0.
BAONZA_SHORT_DOMAIN = dict(v0=10.0, k0=160.0, k0_prime=25.0)

CASES = [(name, "stiff", STIFF) for name in VARIANTS] + [(name, "soft", SOFT) for name in VARIANTS] + [
    # K0_prime = 0 takes Murnaghan's logarithmic branch.
    ("murnaghan", "zero_k0_prime", dict(v0=10.0, k0=160.0, k0_prime=0.0)),
    ("modified_tait", "short_domain", TAIT_SHORT_DOMAIN),
    ("baonza", "short_domain", BAONZA_SHORT_DOMAIN),
]
CASE_IDS = [f"{name}-{label}" for name, label, _ in CASES]


def _arguments(name, params):
    return tuple(params[key] for key in VARIANTS[name][0])


def _volumes(v0):
    """401 volumes evenly spread over [0.3, 1.3]*V0, V0 itself, and a few
    far outside that range."""
    ratios = [0.3 + i / 400.0 for i in range(401)] + [0.05, 0.1, 2.0, 3.0, 10.0]
    return [v0 * ratio for ratio in ratios] + [v0]


# --- comparison ------------------------------------------------------------------


def _bits(x):
    return struct.unpack("<q", struct.pack("<d", x))[0]


def _ulps(a, b):
    """Distance of two finite doubles in units in the last place."""

    def ordered(x):
        i = _bits(x)
        return i if i >= 0 else -(1 << 63) - i

    return abs(ordered(a) - ordered(b))


def _expected(function, *args):
    try:
        value = function(*args)
    except _OutsideDomain as outside:
        return ("domain", f"invalid state variable volume: {outside}")
    except _NonFinite:
        return ("non-finite",)
    if not math.isfinite(value):
        return ("non-finite",)
    return ("value", value)


def _observed(method, *args):
    try:
        return ("value", method(*args))
    except errors.EosNumericalError as failure:
        assert str(failure) == "model returned a non-finite result"
        return ("non-finite",)
    except errors.EosValidationError as failure:
        return ("domain", str(failure))


def _compare(label, points, method, reference):
    """Collects every disagreement so that a failure shows the whole picture:
    the worst ulp distance, its argument and the first few other cases."""
    mismatches = []
    worst = (0, None, None, None)
    values = 0
    for args in points:
        want = _expected(reference, *args)
        got = _observed(method, *args)
        if want[0] == "value":
            values += 1
        if want[0] == got[0] == "value":
            if _bits(want[1]) == _bits(got[1]):
                continue
            distance = _ulps(want[1], got[1])
            if distance >= worst[0]:
                worst = (distance, args, want[1], got[1])
        elif want == got:
            continue
        mismatches.append((args, want, got))
    message = (
        f"{label}: {len(mismatches)} of {len(points)} points differ; worst {worst[0]} ulp at "
        f"{worst[1]} (expected {worst[2]!r}, got {worst[3]!r}); first: {mismatches[:4]}"
    )
    assert not mismatches, message
    return values


@pytest.mark.parametrize(("name", "label", "params"), CASES, ids=CASE_IDS)
def test_pressure_and_bulk_modulus_bit_for_bit(name, label, params):
    _, pressure, bulk_modulus = VARIANTS[name]
    args = _arguments(name, params)
    model = getattr(RtEos, name)(*args)
    points = [args + (v,) for v in _volumes(params["v0"])]
    values = _compare(f"{name} pressure", points, lambda *a: model.pressure_scalar(a[-1]), pressure)
    _compare(f"{name} bulk modulus", points, lambda *a: model.bulk_modulus_scalar(a[-1]), bulk_modulus)
    # The comparison must mostly be of numbers, not of failures.
    assert values > len(points) // 2


def test_domain_cases_reach_both_sides_of_their_boundary():
    """The short-domain parameter sets really fail inside the volume range,
    so the comparison above covers the domain tests as well."""
    for name, params, low, high in (
        ("modified_tait", TAIT_SHORT_DOMAIN, 0.6, 0.7),
        ("baonza", BAONZA_SHORT_DOMAIN, 1.2, 1.3),
    ):
        _, pressure, _ = VARIANTS[name]
        args = _arguments(name, params)
        outcomes = {_expected(pressure, *args, params["v0"] * ratio)[0] for ratio in (low, high)}
        assert outcomes == {"value", "domain"}


def test_murnaghan_logarithmic_branch_is_exact():
    model = RtEos.murnaghan(10.0, 160.0, 0.0)
    for ratio in (0.3, 0.7, 1.3):
        v = 10.0 * ratio
        assert model.pressure_scalar(v) == 160.0 * math.log(10.0 / v)
        assert model.bulk_modulus_scalar(v) == 160.0


# --- Holzapfel pressure derivatives ---------------------------------------------

HOLZAPFEL_SETS = [STIFF, SOFT]
EPSILONS = [1e-6, 1e-5, 1e-3, 0.1, 0.5]


@pytest.mark.parametrize("params", HOLZAPFEL_SETS, ids=["stiff", "soft"])
def test_holzapfel_numerical_derivative_bit_for_bit(params):
    args = _arguments("holzapfel", params)
    model = RtEos.holzapfel(*args)
    points = [args + (v, eps) for v in _volumes(params["v0"])[::4] for eps in EPSILONS]
    values = _compare(
        "Holzapfel numerical dK/dP",
        points,
        lambda *a: model.bulk_modulus_derivative_scalar(a[-2], a[-1]),
        holzapfel_numerical_dkdp,
    )
    assert values == len(points)


@pytest.mark.parametrize("params", HOLZAPFEL_SETS, ids=["stiff", "soft"])
def test_holzapfel_analytical_derivative_bit_for_bit(params):
    v0, k0 = params["v0"], params["k0"]
    c0, c2 = holzapfel_constants(*_arguments("holzapfel", params))
    points = []
    for v in _volumes(v0):
        own_kt = holzapfel_k(*_arguments("holzapfel", params), v)
        # The model's own modulus, a fixed one, a negative one, and zero
        # (which must end as a non-finite result).
        for kt in (own_kt, k0, -2.5 * k0, 0.0):
            points.append((v0, v, kt, k0, c0, c2))
    values = _compare(
        "Holzapfel analytical dK/dP", points, holzapfel_derivative_analytical, holzapfel_analytical_dkdp
    )
    assert values == 3 * len(points) // 4


def test_holzapfel_constants_reproduce_k0_prime_at_v0():
    """At V0 the closed form reduces to (2*(c0 + c2) + 9)*K0/(3*KT), which is
    K0_prime when c0 and c2 are the constructed ones."""
    for params in HOLZAPFEL_SETS:
        c0, c2 = holzapfel_constants(*_arguments("holzapfel", params))
        v0, k0 = params["v0"], params["k0"]
        assert holzapfel_derivative_analytical(v0, v0, k0, k0, c0, c2) == pytest.approx(
            params["k0_prime"], rel=1e-13
        )
