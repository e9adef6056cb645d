#pragma once
// Point lists of the under-water and tunnel scenes: the star cross-section of the tubes,
// the four ribbon paths, the three under-water camera paths that follow them and the
// eight camera paths of the tunnel scene. Everything is in world units (the city is
// placed by its matrix; see CityPlan.hpp for where the streets are).
//
// The ribbons run along the streets between the towers. Camera path k trails ribbon k:
// for cam_time u in [0, 3] its control point 1 + u is where a camera sits kTrail world
// units behind the ribbon's head at ribbon parameter headParam(u) and kLift above it, so
// a ribbon_end of about 241 x headParam(cam_time) keeps the head in front of the camera.
#include "tools/water/CityPlan.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace paths {

using city::V3;
using List = std::vector<V3>;

const double kTrail = 850.0;   // camera distance behind the head, along the ribbon
const double kLift = 230.0;    // camera height above the ribbon
const int kStarTips = 5;

// Head parameter (control-point units) the camera of cam_time u looks at.
inline double headParam(double u) { return 0.55 + u * (3.45 / 3.0); }

// A five-tip star, tips 2.5 units out, closed by repeating its first point (a tip).
inline List star()
{
    List s;
    for (int i = 0; i <= 2 * kStarTips; ++i) {
        double a = 3.14159265358979 * 0.5 + i * 3.14159265358979 / kStarTips;
        double r = (i % 2) ? 1.05 : 2.5;
        if (i == 2 * kStarTips)
            a = 3.14159265358979 * 0.5;
        s.push_back({r * std::cos(a), r * std::sin(a), 0});
    }
    return s;
}

// Each ribbon runs down one street, turns at a crossing and runs down another; the
// control points either side of a turn are one block away from it, which keeps the
// spline's swing at the turn inside the street.
inline List ribbon(int k)
{
    const double s0 = city::streetWorld(0), s1 = city::streetWorld(1), s2 = city::streetWorld(2),
                 s3 = city::streetWorld(3);
    const double b = city::kWorldCell * 6;   // one block and one street
    switch (k) {
    case 0:   // east past the western towers, left at the plaza, north toward the submarine
        return {{s0 - 1.5 * b, 1500, s1}, {s0, 900, s1}, {s1, 700, s1}, {s1, 900, s2}, {s1, 2400, s2 + 2 * b}};
    case 1:   // down out of the east, right at the plaza, south between the towers
        return {{s3 + 1.5 * b, 3000, s2}, {s3, 1500, s2}, {s2, 800, s2}, {s2, 700, s1}, {s2, 1100, s1 - 2 * b}};
    case 2:   // north up the east side, then climbing over the plaza to end just short of
              // the submarine's spot on camera path 3, heading straight at it
        return {{s3, 800, s0 - 1.5 * b}, {s3, 1300, s0}, {s3, 1900, s1}, {434, 4394, 842}, {324, 6642, 2451}};
    default: {  // winds round the second one, above it and from side to side of its street,
                // so the camera that trails the second ribbon has both in view
        List p = ribbon(1);
        const double side = 170.0, lift = 190.0;
        for (size_t i = 0; i < p.size(); ++i) {
            V3 along = p[std::min(i + 1, p.size() - 1)] - p[i == 0 ? 0 : i - 1];
            V3 across = city::normalized(V3{-along.z, 0, along.x});
            p[i] = p[i] + across * (i % 2 ? -side : side) + V3{0, lift, 0};
        }
        return p;
    }
    }
}

// Catmull-Rom through the control points with the end points mirrored (as the scenes
// evaluate it), parameter t in control-point units; outside [0, n - 1] the curve goes on
// along its end tangent.
inline V3 catmullRom(const List& p, double t)
{
    int n = (int)p.size();
    auto e = [&](int i) -> V3 {   // extended list E_0 .. E_(n+1)
        if (i == 0)
            return p[0] * 2.0 - p[1];
        if (i == n + 1)
            return p[n - 1] * 2.0 - p[n - 2];
        return p[i - 1];
    };
    auto eval = [&](int k, double u) {
        V3 a = e(k), b = e(k + 1), c = e(k + 2), d = e(k + 3);
        return (b * 2.0 + (c - a) * u + (a * 2.0 - b * 5.0 + c * 4.0 - d) * (u * u) +
                (b * 3.0 - a - c * 3.0 + d) * (u * u * u)) *
               0.5;
    };
    if (t < 0) {
        V3 d = eval(0, 1e-3) - p[0];
        return p[0] + d * (t / 1e-3);
    }
    if (t > n - 1) {
        V3 d = p[n - 1] - eval(n - 2, 1 - 1e-3);
        return p[n - 1] + d * ((t - (n - 1)) / 1e-3);
    }
    int k = std::min((int)t, n - 2);
    return eval(k, t - k);
}

// A camera on path p at time u, as the scenes place it: segment trunc(u) between control
// points 1 and n - 2, held at n - 2 from u = n - 3 on.
inline V3 cameraPoint(const List& p, double u)
{
    int n = (int)p.size();
    int c = (int)u;
    double t = u - c;
    if (c + 3 >= n) {
        c = n - 4;
        t = 1;
    }
    const V3 &a = p[c], &b = p[c + 1], &d = p[c + 2], &e = p[c + 3];
    return (b * 2.0 + (d - a) * t + (a * 2.0 - b * 5.0 + d * 4.0 - e) * (t * t) +
            (b * 3.0 - a - d * 3.0 + e) * (t * t * t)) *
           0.5;
}

// The ribbon parameter kTrail world units (along the curve) behind parameter h.
inline double trailParam(const List& p, double h, double trail = kTrail)
{
    double left = trail, t = h;
    const double dt = 1e-3;
    while (left > 0) {
        double l = city::length(catmullRom(p, t) - catmullRom(p, t - dt));
        if (l >= left) {
            t -= dt * left / l;
            break;
        }
        left -= l;
        t -= dt;
    }
    return t;
}

// Where the submarine waits on camera path 3 (its place for cam_time up to 3 with the
// scene's starting knobs).
const V3 kSubmarine{307, 7007, 2712};

inline List cameraFor(int k)
{
    List r = ribbon(k), c(6);
    for (int u = 0; u <= 3; ++u) {
        // Camera 3 closes in at the end, where it holds on the submarine just past the
        // ribbon's end (it breaks up there, in front of the camera).
        bool close = k == 2 && u == 3;
        c[1 + u] = catmullRom(r, trailParam(r, headParam(u), close ? 500.0 : kTrail)) + V3{0, close ? 60.0 : kLift, 0};
    }
    if (k == 2) {
        // From cam_time 2 on, camera 3 climbs the line from the submarine down through the
        // start of the ribbon's last straight: the head it looks at runs up that line, so
        // the submarine stays in the frame, just beyond the head, all the way in.
        V3 down = city::normalized(r[3] - kSubmarine);
        c[3] = kSubmarine + down * 4300.0 + V3{0, 0, -250.0};
    }
    c[0] = c[1] * 2.0 - c[2];
    c[5] = c[4] * 2.0 - c[3];
    return c;
}

// The tunnel scene's eight paths. 1 to 4 are the ribbon paths, as the under-water scene's
// "Save p" writes them; 7 is the flight the tunnel frame uses.
inline List tunnel(int n)
{
    const double s0 = city::streetWorld(0), s2 = city::streetWorld(2);
    switch (n) {
    case 1: case 2: case 3: case 4:
        return ribbon(n - 1);
    case 5: {   // a slow circle high over the city
        List c;
        for (int i = 0; i < 8; ++i) {
            double a = i * 2 * 3.14159265358979 / 7.0;
            c.push_back({1000 + 7500 * std::cos(a), 9000, 1000 + 7500 * std::sin(a)});
        }
        return c;
    }
    case 6:     // low along the plaza's north street, east to west
        return {{9000, 900, s2}, {6000, 500, s2}, {3000, 450, s2}, {0, 450, s2}, {-3000, 500, s2}, {-7000, 900, s2}};
    case 7:     // from high above the city down into its streets, then out along one
        return {{9500, 19000, 9500}, {7000, 13000, 7500}, {4500, 8000, 5200}, {s2, 4200, 3600},
                {s2, 1500, s2},      {s2, 500, 600},      {s2, 400, s0},      {-600, 400, s0},
                {-5000, 700, s0},    {-9000, 1200, s0}};
    default: {  // a rising spiral round the meteor's fall line
        List c;
        for (int i = 0; i < 8; ++i) {
            double a = i * 2.4;
            c.push_back({1000 + 1400 * std::cos(a), 500 + i * 2200.0, 1000 + 1400 * std::sin(a)});
        }
        return c;
    }
    }
}

// The point-list text the scenes read: the count, then "x y z" with 6 significant digits.
inline std::string format(const List& p)
{
    std::string s = std::to_string(p.size()) + "\n";
    char buf[96];
    for (const V3& v : p) {
        auto clean = [](double x) { return std::fabs(x) < 5e-7 ? 0.0 : x; };
        std::snprintf(buf, sizeof buf, "%g %g %g\n", clean(v.x), clean(v.y), clean(v.z));
        s += buf;
    }
    return s;
}

} // namespace paths
