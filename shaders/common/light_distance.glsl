// The under-water scene's light, fixed high above the city (UnderwaterLightPos on the
// processor), and what every pass of its light's view writes: a point's distance from it,
// the value each shadow lookup of the scene compares against. No inputs, outputs or
// uniforms; any stage, standing on its own.
//
// Provides: LIGHT_POS, lightDistanceTexel.
#ifndef VELMORA_LIGHT_DISTANCE_GLSL
#define VELMORA_LIGHT_DISTANCE_GLSL

const vec3 LIGHT_POS = vec3(2100.0, 14000.0, 1900.0);

// The texel of the light's distance map for world point p: the distance in x.
vec4 lightDistanceTexel(vec3 p)
{
    return vec4(distance(p, LIGHT_POS), 0.0, 0.0, 1.0);
}

#endif
