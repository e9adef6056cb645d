// The forward-shading scene's bounce, one rule for its camera and its shadow passes so
// the shadow follows the mesh: the mesh squashes and lifts on a period of bouncePeriod
// seconds at time bounceTime by bounceScale; zero scale or period, or bounceEffect 0,
// leaves it as it is. Vertex stage, after shaders/raymarch/decl.glsl (PI).
//
// Provides: bounceEffect, bounceTime, bouncePeriod, bounceScale (uniforms); bounce.
#ifndef VELMORA_BOUNCE_GLSL
#define VELMORA_BOUNCE_GLSL

uniform int bounceEffect;
uniform float bounceTime;
uniform float bouncePeriod;
uniform float bounceScale;

// Model-space point p as the bounce moves it.
vec3 bounce(vec3 p)
{
    if (bounceEffect == 0 || bouncePeriod <= 0.0 || bounceScale == 0.0)
        return p;
    float phase = fract(bounceTime / bouncePeriod);
    float lift = abs(sin(phase * PI)) * bounceScale;
    float squash = 1.0 - 0.25 * bounceScale * (1.0 - abs(sin(phase * PI)));
    return vec3(p.x / sqrt(max(squash, 0.1)), p.y * squash + lift, p.z / sqrt(max(squash, 0.1)));
}

#endif
