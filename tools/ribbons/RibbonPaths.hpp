#pragma once
// The space scene's two ribbon control polygons, in world units.
//
// The head sits at the origin, its longest side 2 * morvu_scale (about 2,400 units at the
// scale the scene plays it), seen from (0, 0, 4000). Each ribbon is a tilted, slowly
// climbing loop around it at a little more than the head's reach, so the tube (its star
// cross-section is about 68 units across) passes in front of the face on one side and
// behind the skull on the other. The two loops lean opposite ways and differ in radius,
// so they cross twice without touching.
#include <cmath>
#include <cstdio>
#include <string>

namespace ribbons {

struct Loop {
    int points;        // control points, Catmull-Rom interpolated through all of them
    double radius;     // distance from the head's vertical axis
    double start;      // angle of the first point about +y, radians, 0 = +z (towards the camera)
    double sweep;      // angle covered from the first to the last point
    double y0, y1;     // height of the first and the last point
    double tilt;       // lean of the loop's plane about the z axis, radians
    double wobble;     // radial in-and-out swing, a fraction of the radius
};

// Every number in the file's own %g notation, so that a save from the scene rewrites the
// same text for unedited paths.
inline std::string pathText(const Loop& l)
{
    std::string text = std::to_string(l.points) + "\n";
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < l.points; ++i) {
        double t = (double)i / (l.points - 1);
        double a = l.start + l.sweep * t;
        double r = l.radius * (1.0 + l.wobble * std::sin(3.0 * pi * t));
        double x = r * std::sin(a), z = r * std::cos(a);
        double y = l.y0 + (l.y1 - l.y0) * (0.5 - 0.5 * std::cos(pi * t));
        // Lean the loop: what is to the right rises, what is to the left sinks.
        double xl = x * std::cos(l.tilt) - y * std::sin(l.tilt);
        double yl = x * std::sin(l.tilt) + y * std::cos(l.tilt);
        char line[96];
        std::snprintf(line, sizeof line, "%g %g %g\n", (float)std::round(xl), (float)std::round(yl),
                      (float)std::round(z));
        text += line;
    }
    return text;
}


// Text of path file i (1 or 2).
inline std::string ribbonPathText(int i)
{
    const double deg = 3.14159265358979323846 / 180.0;
    const Loop loops[2] = {
        // Rises from below the chin on the left, in front of the face, round behind the head.
        {9, 1650.0, -100.0 * deg, 330.0 * deg, -1100.0, 700.0, 14.0 * deg, 0.08},
        // Comes down from above the crown on the right and wraps the neck the other way.
        {10, 1900.0, 130.0 * deg, -380.0 * deg, 1200.0, -900.0, -20.0 * deg, 0.06},
    };
    return pathText(loops[i - 1]);
}

} // namespace ribbons
