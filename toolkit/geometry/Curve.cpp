#include "toolkit/geometry/Curve.hpp"
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace FW {

namespace {

const F32 kTwoPi = 6.2831855f;   // 2 pi as the samplers step it, in single precision

bool isZero(const Vec3f& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

Mat4f basisFromRows(const F32 rows[4][4], F32 factor)
{
    Mat4f m;
    for (int i = 0; i < 4; ++i)
        for (int p = 0; p < 4; ++p)
            m.get(i, p) = rows[i][p] * factor;
    return m;
}

// The four Bezier points of a segment, passed around as one value.
struct Bez {
    Vec3f b0, b1, b2, b3;
};

// Power-basis evaluation of the Bernstein form: C (1, u, u^2, u^3).
Vec3f bezPosition(const Bez& b, F32 u)
{
    Vec3f c0 = b.b0;
    Vec3f c1 = b.b0 * -3.0f + b.b1 * 3.0f;
    Vec3f c2 = b.b0 * 3.0f + b.b1 * -6.0f + b.b2 * 3.0f;
    Vec3f c3 = b.b0 * -1.0f + b.b1 * 3.0f + b.b2 * -3.0f + b.b3;
    F32 u2 = u * u, u3 = u2 * u;
    return c0 + c1 * u + c2 * u2 + c3 * u3;
}

// D (1, u, u^2, u^3) with the derivative basis (its cubic column is zero).
Vec3f bezDerivative(const Bez& b, F32 u)
{
    Vec3f d0 = b.b0 * -3.0f + b.b1 * 3.0f;
    Vec3f d1 = b.b0 * 6.0f + b.b1 * -12.0f + b.b2 * 6.0f;
    Vec3f d2 = b.b0 * -3.0f + b.b1 * 9.0f + b.b2 * -9.0f + b.b3 * 3.0f;
    return d0 + d1 * u + d2 * (u * u);
}

Vec3f bezCurvature(const Bez& b, F32 u, F32 squaredSpeed)
{
    return bezierCurvature(b.b0, b.b1, b.b2, b.b3, u, squaredSpeed);
}

// Uniform samples of one segment appended to out; the frame starts from (prevB, prevN).
void appendSegment(Curve& out, const Bez& b, const Vec3f& prevB, const Vec3f& prevN, U32 steps, F32 offset)
{
    // Zero steps would step by 1/0: the segment is then its first sample alone.
    const F32 du = steps > 0 ? 1.0f / (F32)steps : 0.0f;
    Vec3f carryB = prevB, carryN = prevN;
    F32 u = 0.0f;
    for (U64 i = 0; i <= (U64)steps; ++i) {
        CurvePoint p;
        p.V = bezPosition(b, u);
        Vec3f d = bezDerivative(b, u);
        p.K = bezCurvature(b, u, d.lenSqr());
        p.T = d.normalized();
        advanceFrame(p.T, carryB, carryN, p.N, p.B);
        p.t = u + offset;
        out.push_back(p);
        carryB = p.B;
        carryN = p.N;
        u += du;
    }
}

void appendSubdivision(Curve& out, const Bez& b, const Vec3f& prevB, const Vec3f& prevN, F32 t0, F32 t1,
                       F32 tolerance, int depth)
{
    Vec3f m01 = (b.b0 + b.b1) * 0.5f;
    Vec3f m12 = (b.b1 + b.b2) * 0.5f;
    Vec3f m23 = (b.b2 + b.b3) * 0.5f;
    Vec3f m012 = (m01 + m12) * 0.5f;
    Vec3f m123 = (m12 + m23) * 0.5f;
    Vec3f mid = (m012 + m123) * 0.5f;
    F32 tm = (t0 + t1) * 0.5f;

    F32 d1 = distanceToLine(b.b0, b.b3, b.b1);
    F32 d2 = distanceToLine(b.b0, b.b3, b.b2);
    // A tolerance that no distance can undercut (0, negative, NaN) or a distance that
    // cannot be measured (NaN) would halve forever; so would float noise below the
    // resolution of the coordinates. Such pieces, and pieces at the depth bound, are flat.
    bool unmeasurable = !(tolerance > 0.0f) || std::isnan(d1) || std::isnan(d2);
    bool flat = unmeasurable || depth >= kMaxBezierSubdivisionDepth || tolerance > FW::max(d1, d2);
    if (flat) {
        CurvePoint p;
        p.V = mid;
        Vec3f d = bezDerivative(b, 0.5f);
        p.K = bezCurvature(b, 0.5f, d.lenSqr());
        p.T = d.normalized();
        advanceFrame(p.T, prevB, prevN, p.N, p.B);
        p.t = tm;
        out.push_back(p);
        return;
    }
    appendSubdivision(out, Bez{b.b0, m01, m012, mid}, prevB, prevN, t0, tm, tolerance, depth + 1);
    const CurvePoint& last = out.back();
    Vec3f lastB = last.B, lastN = last.N;
    appendSubdivision(out, Bez{mid, m123, m23, b.b3}, lastB, lastN, tm, t1, tolerance, depth + 1);
}

// An end sample of an adaptive segment: at V, tangent along d, normal turned from prevB
// (made unit length with unitNormal); where that normal vanishes advanceFrame picks the frame.
CurvePoint endSample(const Bez& b, const Vec3f& V, const Vec3f& d, const Vec3f& prevB, const Vec3f& prevN, F32 t,
                     bool unitNormal)
{
    CurvePoint p;
    p.V = V;
    p.T = d.normalized();
    p.N = cross(prevB, p.T);
    if (unitNormal)
        p.N = p.N.normalized();
    if (isZero(p.N))
        advanceFrame(p.T, prevB, prevN, p.N, p.B);
    else
        p.B = cross(p.T, p.N);
    p.K = bezCurvature(b, t, d.lenSqr());
    p.t = t;
    return p;
}

Curve adaptiveSegment(const Bez& b, const Vec3f& prevB, const Vec3f& prevN, F32 t0, F32 t1, F32 tolerance)
{
    Curve seg;
    CurvePoint first = endSample(b, b.b0, b.b1 - b.b0, prevB, prevN, t0, true);
    seg.push_back(first);

    appendSubdivision(seg, b, first.B, first.N, t0, t1, tolerance, 0);

    // The closing sample keeps its frame unnormalised; only a vanished one is replaced.
    Vec3f lastB = seg.back().B, lastN = seg.back().N;
    seg.push_back(endSample(b, b.b3, b.b3 - b.b2, lastB, lastN, t1, false));

    closeCurveFrames(seg);
    return seg;
}

void appendSampled(Curve& out, const Bez& b, bool adaptive, U32 steps, F32 offset, F32 tolerance,
                   const Vec3f& prevB, const Vec3f& prevN)
{
    if (adaptive) {
        Curve seg = adaptiveSegment(b, prevB, prevN, 0.0f, 1.0f, tolerance);
        out.insert(out.end(), seg.begin(), seg.end());
    } else {
        appendSegment(out, b, prevB, prevN, steps, offset);
    }
}

Vec3f torusKnotSecondDerivative(F32 s)
{
    return Vec3f((-std::cos(s) - 16.0f * std::cos(2.0f * s) - 25.0f * std::cos(5.0f * s)) * 0.5f,
                 (std::sin(s) - 16.0f * std::sin(2.0f * s) - 25.0f * std::sin(5.0f * s)) * 0.5f,
                 -9.0f * std::sin(3.0f * s));
}

} // namespace

Mat4f bezierBasis()
{
    static const F32 rows[4][4] = {{1, -3, 3, -1}, {0, 3, -6, 3}, {0, 0, 3, -3}, {0, 0, 0, 1}};
    return basisFromRows(rows, 1.0f);
}

Mat4f bezierDerivativeBasis()
{
    static const F32 rows[4][4] = {{-3, 6, -3, 0}, {3, -12, 9, 0}, {0, 6, -9, 0}, {0, 0, 3, 0}};
    return basisFromRows(rows, 1.0f);
}

Mat4f catmullRomBasis()
{
    static const F32 rows[4][4] = {{0, -1, 2, -1}, {2, 0, -5, 3}, {0, 1, 4, -3}, {0, 0, -1, 1}};
    return basisFromRows(rows, 0.5f);
}

Mat4f bsplineBasis()
{
    static const F32 rows[4][4] = {{1, -3, 3, -1}, {4, 0, -6, 3}, {1, 3, 3, -3}, {0, 0, 0, 1}};
    return basisFromRows(rows, 1.0f / 6.0f);
}

Mat4f geometryMatrix(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3)
{
    Mat4f g;
    g.setCol(0, Vec4f(p0, 1.0f));
    g.setCol(1, Vec4f(p1, 1.0f));
    g.setCol(2, Vec4f(p2, 1.0f));
    g.setCol(3, Vec4f(p3, 1.0f));
    return g;
}

Vec3f anyPerpendicular(const Vec3f& v)
{
    // Cross with the axis v leans on least: the best-conditioned choice.
    Vec3f a = v.abs();
    Vec3f axis = (a.x <= a.y && a.x <= a.z) ? Vec3f(1, 0, 0) : (a.y <= a.z ? Vec3f(0, 1, 0) : Vec3f(0, 0, 1));
    return cross(v, axis).normalized();
}

void advanceFrame(const Vec3f& T, const Vec3f& prevB, const Vec3f& prevN, Vec3f& N, Vec3f& B)
{
    N = cross(prevB, T).normalized();
    if (!isZero(N)) {
        B = cross(T, N).normalized();
        return;
    }
    if (isZero(T)) {
        // The curve stands still here: keep the frame it had.
        if (!isZero(prevN)) {
            N = prevN;
            B = prevB;
        } else {
            B = isZero(prevB) ? Vec3f(0, 1, 0) : prevB.normalized();
            N = anyPerpendicular(B);
        }
        return;
    }
    // The reference is zero or parallel to the tangent. Turn the previous normal into
    // the plane normal to T when there is one, so the frame does not jump.
    Vec3f Tn = T.normalized();
    if (!isZero(prevN)) {
        N = (prevN - Tn * dot(Tn, prevN)).normalized();
        if (!isZero(N)) {
            B = cross(T, N).normalized();
            return;
        }
    }
    Vec3f ref = anyPerpendicular(Tn);
    N = cross(ref, T).normalized();
    B = cross(T, N).normalized();
}

Vec3f initialReference(const Vec3f& a, const Vec3f& b)
{
    Vec3f d = b - a;
    Vec3f r = cross(d, Vec3f(1, 0, 0));
    if (isZero(r))
        r = cross(d, Vec3f(0, 1, 0));
    return r.normalized();
}

F32 distanceToLine(const Vec3f& a, const Vec3f& b, const Vec3f& p)
{
    Vec3f u = (b - a).normalized();
    Vec3f q = p - a;
    F32 along = dot(q, u);
    // For points on the line rounding can leave the difference a hair below zero.
    F32 sq = q.lenSqr() - along * along;
    return std::sqrt(sq > 0.0f ? sq : (std::isnan(sq) ? sq : 0.0f));
}

Vec3f bezierCurvature(const Vec3f& b0, const Vec3f& b1, const Vec3f& b2, const Vec3f& b3, F32 t, F32 squaredSpeed)
{
    // Where the derivative vanishes the curvature is undefined; report none.
    if (!(squaredSpeed > 0.0f))
        return Vec3f();
    Vec3f pp = b0 * (6.0f * (1.0f - t)) + b1 * (18.0f * t - 12.0f) + b2 * (6.0f - 18.0f * t) + b3 * (6.0f * t);
    return pp / std::sqrt(squaredSpeed);
}

Curve evalBezierSegment(const Vec3f& b0, const Vec3f& b1, const Vec3f& b2, const Vec3f& b3,
                        const Vec3f& previousBinormal, U32 steps, F32 parameterOffset)
{
    Curve c;
    c.reserve((size_t)steps + 1);
    appendSegment(c, Bez{b0, b1, b2, b3}, previousBinormal, Vec3f(), steps, parameterOffset);
    return c;
}

Curve evalBezierAdaptive(const Vec3f& b0, const Vec3f& b1, const Vec3f& b2, const Vec3f& b3,
                         const Vec3f& previousBinormal, F32 t0, F32 t1, F32 tolerance, F32 tolerance2)
{
    (void)tolerance2;   // part of the interface, not of the flatness test
    return adaptiveSegment(Bez{b0, b1, b2, b3}, previousBinormal, Vec3f(), t0, t1, tolerance);
}

Curve subdivideBezier(const Vec3f& b0, const Vec3f& b1, const Vec3f& b2, const Vec3f& b3,
                      const Vec3f& previousBinormal, F32 t0, F32 t1, F32 tolerance, F32 tolerance2)
{
    (void)tolerance2;
    Curve c;
    appendSubdivision(c, Bez{b0, b1, b2, b3}, previousBinormal, Vec3f(), t0, t1, tolerance, 0);
    return c;
}

Curve evalCatmullRomspline(const std::vector<Vec3f>& P, U32 steps, bool adaptive, F32 tolerance, F32 tolerance2)
{
    (void)tolerance2;
    const size_t n = P.size();
    if (n < 4) {
        // A caller bug the scenes cannot draw around; a failure, so not exit code 0.
        std::fflush(stdout);
        std::fprintf(stderr, "evalCatmullRomspline must be called with 4 or more control points.\n");
        std::fflush(stderr);
        std::exit(1);
    }

    // End points mirrored so the curve starts at P_0 heading for P_1 and ends at P_(n-1).
    std::vector<Vec3f> E(n + 2);
    E[0] = P[0] * 2.0f - P[1];
    for (size_t i = 0; i < n; ++i)
        E[i + 1] = P[i];
    E[n + 1] = P[n - 1] * 2.0f - P[n - 2];

    Curve out;
    if (!adaptive)
        out.reserve((n - 1) * ((size_t)steps + 1));
    Vec3f refB = initialReference(P[0], P[2]);
    Vec3f refN;
    for (size_t k = 0; k + 1 < n; ++k) {
        Bez b;
        b.b0 = E[k + 1];
        b.b1 = E[k + 1] + (E[k + 2] - E[k]) / 6.0f;
        b.b2 = E[k + 2] - (E[k + 3] - E[k + 1]) / 6.0f;
        b.b3 = E[k + 2];
        appendSampled(out, b, adaptive, steps, (F32)k, tolerance, refB, refN);
        refB = out.back().B;
        refN = out.back().N;
    }
    return out;
}

Curve evalBspline(const std::vector<Vec3f>& P, U32 steps, bool adaptive, F32 tolerance, F32 tolerance2)
{
    (void)tolerance2;
    Curve out;
    const size_t n = P.size();
    if (n < 4)
        return out;
    Vec3f refB = initialReference(P[0], P[1]);
    if (isZero(refB))
        refB = Vec3f(0, 1, 0);
    Vec3f refN;
    if (!adaptive)
        out.reserve((n - 3) * ((size_t)steps + 1));
    for (size_t j = 0; j + 3 < n; ++j) {
        Bez b;
        b.b0 = (P[j] + P[j + 1] * 4.0f + P[j + 2]) / 6.0f;
        b.b1 = (P[j + 1] * 2.0f + P[j + 2]) / 3.0f;
        b.b2 = (P[j + 1] + P[j + 2] * 2.0f) / 3.0f;
        b.b3 = (P[j + 1] + P[j + 2] * 4.0f + P[j + 3]) / 6.0f;
        appendSampled(out, b, adaptive, steps, 0.0f, tolerance, refB, refN);
        refB = out.back().B;
        refN = out.back().N;
    }
    closeCurveFrames(out);
    return out;
}

Curve evalBezier(const std::vector<Vec3f>& P, U32 steps, bool adaptive, F32 tolerance, F32 tolerance2)
{
    (void)tolerance2;
    Curve out;
    const size_t n = P.size();
    if (n < 4 || n % 3 != 1)
        return out;
    Vec3f refB = initialReference(P[0], P[1]);
    Vec3f refN;
    const size_t segments = (n - 1) / 3;
    if (!adaptive)
        out.reserve(segments * ((size_t)steps + 1));
    for (size_t s = 0; s < segments; ++s) {
        Bez b{P[3 * s], P[3 * s + 1], P[3 * s + 2], P[3 * s + 3]};
        appendSampled(out, b, adaptive, steps, 0.0f, tolerance, refB, refN);
        refB = out.back().B;
        refN = out.back().N;
    }
    closeCurveFrames(out);
    return out;
}

Curve evalTorusKnot(U32 steps)
{
    Curve out;
    out.reserve((size_t)steps + 1);
    // Zero steps would place the one sample at 0 * (2 pi / 0): keep it at s = 0.
    const F32 ds = steps > 0 ? kTwoPi / (F32)steps : 0.0f;
    Vec3f prevB(0, 1, 0), prevN;
    for (U64 j = 0; j <= (U64)steps; ++j) {
        F32 s = (F32)j * ds;
        CurvePoint p;
        F32 r = 2.0f + std::cos(3.0f * s);
        p.V = Vec3f(std::cos(2.0f * s) * r, std::sin(2.0f * s) * r, std::sin(3.0f * s));
        p.T = Vec3f(-2.5f * std::sin(5.0f * s) - 4.0f * std::sin(2.0f * s) - 0.5f * std::sin(s),
                    2.5f * std::cos(5.0f * s) + 4.0f * std::cos(2.0f * s) - 0.5f * std::cos(s),
                    3.0f * std::cos(3.0f * s));
        advanceFrame(p.T, prevB, prevN, p.N, p.B);
        p.K = p.N * torusKnotSecondDerivative(s).length();
        p.t = s;
        out.push_back(p);
        prevB = p.B;
        prevN = p.N;
    }
    closeCurveFrames(out);
    return out;
}

void closeCurveFrames(Curve& curve)
{
    const size_t m = curve.size();
    if (m < 2)
        return;
    const CurvePoint& first = curve.front();
    const CurvePoint& last = curve.back();
    if ((first.V - last.V).lenSqr() >= 1e-8f)
        return;
    F32 c = clamp(dot(first.N, last.N), -1.0f, 1.0f);
    F32 angle = std::acos(c);
    if (!(dot(first.T, cross(first.N, last.N)) > 0.0f))
        angle = -angle;
    if (angle >= -1e-9f && angle <= 1e-9f)
        return;
    const F32 denom = (F32)(m - 1);
    for (size_t i = 1; i < m; ++i) {
        CurvePoint& p = curve[i];
        Mat3f R = Mat3f::rotation(p.T.normalized(), -((F32)i * angle / denom));
        p.B = R * p.B;
        p.N = R * p.N;
        p.K = R * p.K;
    }
}

Curve evalCircle(F32 radius, U32 steps)
{
    Curve out;
    // Zero steps would divide the turn by zero; a zero radius would divide N by zero
    // and collapse every sample onto the centre. Either way one sample says it all.
    const bool single = steps == 0 || radius == 0.0f;
    const U32 last = single ? 0 : steps;
    const F32 invSteps = single ? 0.0f : 1.0f / (F32)steps;
    out.reserve((size_t)last + 1);
    for (U64 i = 0; i <= (U64)last; ++i) {
        // (i * 2 pi) first, then the reciprocal: the other grouping rounds differently.
        F32 theta = (F32)i * kTwoPi * invSteps;
        F32 c = std::cos(theta), s = std::sin(theta);
        CurvePoint p;
        p.V = Vec3f(radius * c, radius * s, 0.0f);
        p.T = Vec3f(-s, c, 0.0f);
        p.N = Vec3f(-c, -s, 0.0f);
        p.B = Vec3f(0, 0, 1);
        p.K = radius != 0.0f ? p.N / radius : Vec3f();
        p.t = theta;
        out.push_back(p);
    }
    return out;
}

Curve evalLine(F32 value)
{
    Curve out(2);
    out[0].V = Vec3f(value);
    out[1].V = Vec3f(value);
    out[0].t = 0.0f;
    out[1].t = 1.0f;
    return out;
}

F32 curveLength(const Curve& curve)
{
    F32 len = 0.0f;
    for (size_t i = 1; i < curve.size(); ++i)
        len += (curve[i].V - curve[i - 1].V).length();
    return len;
}

Vec3f catmullRomPoint(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, F32 t)
{
    F32 t2 = t * t, t3 = t2 * t;
    return (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
            (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) * 0.5f;
}

} // namespace FW
